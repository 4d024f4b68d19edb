// Registry keys of the tests' own: a key per test below SOFTWARE\VemoTest, links in it, and a
// predefined root pointed at one of them while a test runs code with fixed keys.
#pragma once

#include "TextConvert.h"
#include "UniqueHandle.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winternl.h>

#include <string>
#include <vector>

using Bytes = std::vector<BYTE>;

// The running test's suite and name, "/" written as "_".
inline std::string TestLeafName()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "_" + test->name();
    for (char& c : name) {
        if (c == '/')
            c = '_';
    }
    return name;
}

// This test's own registry key, SOFTWARE\VemoTest\<test name>_<process id> below root, in one
// registry view (0: this program's default one). It is made on demand and deleted with everything
// below it when the object goes. SOFTWARE\VemoTest itself stays: the registry makes a path one key
// at a time, and a parent deleted while it looked empty would fail another test making its key.
class TestKey {
public:
    explicit TestKey(HKEY root, REGSAM view = 0)
        : m_root(root), m_view(view),
          m_leaf(Utf8ToWide(TestLeafName()) + L"_" + std::to_wstring(GetCurrentProcessId())),
          m_path(std::wstring(kParent) + L"\\" + m_leaf)
    {
    }
    ~TestKey()
    {
        // A link is deleted as itself: a delete through it would reach, or miss, what it leads to.
        using DeleteKey = NTSTATUS(NTAPI*)(HANDLE);
        const auto deleteKey = reinterpret_cast<DeleteKey>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey")));
        for (const std::wstring& link : m_danglingLinks) {
            HKEY raw = nullptr;
            if (deleteKey && RegOpenKeyExW(m_root, Below(link).c_str(), REG_OPTION_OPEN_LINK, DELETE | m_view, &raw) ==
                                 ERROR_SUCCESS) {
                CRegistryKey owned(raw);
                deleteKey(raw);
            }
        }
        HKEY parent = nullptr;
        if (RegOpenKeyExW(m_root, kParent, 0, KEY_ALL_ACCESS | m_view, &parent) == ERROR_SUCCESS) {
            CRegistryKey owned(parent);
            RegDeleteTreeW(parent, m_leaf.c_str());
        }
    }
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    const std::wstring& Path() const { return m_path; }
    std::wstring Below(const std::wstring& child) const { return child.empty() ? m_path : m_path + L"\\" + child; }

    // Makes Below(child) with the given options; the keys above it are made lasting first, since a
    // volatile key would also make every key that the same call creates above it volatile.
    CRegistryKey Create(const std::wstring& child = L"", DWORD options = REG_OPTION_NON_VOLATILE) const
    {
        if (options != REG_OPTION_NON_VOLATILE) {
            const size_t separator = child.rfind(L'\\');
            if (!Create(separator == std::wstring::npos ? std::wstring() : child.substr(0, separator)))
                return CRegistryKey();
        }
        HKEY key = nullptr;
        if (RegCreateKeyExW(m_root, Below(child).c_str(), 0, nullptr, options, KEY_ALL_ACCESS | m_view, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            return CRegistryKey();
        return CRegistryKey(key);
    }
    // Makes a registry link at Below(child) that leads to a key that does not exist: every open
    // through it fails as for a key that is not there. Deleted as itself when the object goes.
    bool CreateDanglingLink(const std::wstring& child)
    {
        HKEY raw = nullptr;
        if (RegCreateKeyExW(m_root, Below(child).c_str(), 0, nullptr, REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE,
                            KEY_ALL_ACCESS | KEY_CREATE_LINK | m_view, nullptr, &raw, nullptr) != ERROR_SUCCESS)
            return false;
        CRegistryKey link(raw);
        m_danglingLinks.push_back(child);
        const std::wstring target = L"\\Registry\\Machine\\Software\\VemoTest\\" + m_leaf + L"_missing";
        return RegSetValueExW(link.Get(), L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(target.c_str()),
                              static_cast<DWORD>(target.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    bool Exists(const std::wstring& child = L"") const
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(m_root, Below(child).c_str(), 0, KEY_READ | m_view, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
    bool Set(const std::wstring& child, const std::wstring& name, DWORD type, const Bytes& data) const
    {
        CRegistryKey key = Create(child);
        return key && RegSetValueExW(key.Get(), name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size())) ==
                          ERROR_SUCCESS;
    }
    // The stored type and bytes of a value; false when there is none.
    bool Get(const std::wstring& child, const std::wstring& name, DWORD& type, Bytes& data) const
    {
        HKEY raw = nullptr;
        if (RegOpenKeyExW(m_root, Below(child).c_str(), 0, KEY_READ | m_view, &raw) != ERROR_SUCCESS)
            return false;
        CRegistryKey key(raw);
        DWORD size = 0;
        if (RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return false;
        data.assign(size, 0);
        return RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
    }
    // The names of the keys along Below(child) + "\\" + path as the registry stores them, letter case
    // included; empty when one of them is missing.
    std::wstring StoredNames(const std::wstring& child, const std::wstring& path) const
    {
        HKEY raw = nullptr;
        if (RegOpenKeyExW(m_root, Below(child).c_str(), 0, KEY_READ | m_view, &raw) != ERROR_SUCCESS)
            return std::wstring();
        CRegistryKey key(raw);
        std::vector<std::wstring> parts;
        SplitString(path, parts, L"\\");
        std::wstring stored;
        for (const std::wstring& part : parts) {
            std::wstring found;
            wchar_t name[256];
            for (DWORD index = 0;; ++index) {
                DWORD length = ARRAYSIZE(name);
                if (RegEnumKeyExW(key.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                    break;
                if (_wcsicmp(name, part.c_str()) == 0) {
                    found = name;
                    break;
                }
            }
            if (found.empty() || RegOpenKeyExW(key.Get(), found.c_str(), 0, KEY_READ, &raw) != ERROR_SUCCESS)
                return std::wstring();
            key.Reset(raw);
            stored += (stored.empty() ? L"" : L"\\") + found;
        }
        return stored;
    }

private:
    static constexpr const wchar_t* kParent = L"SOFTWARE\\VemoTest";

    HKEY m_root;
    REGSAM m_view;
    std::wstring m_leaf;
    std::wstring m_path;
    std::vector<std::wstring> m_danglingLinks;  // below this test's key
};

// For as long as it lives, root (HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE) means replacement in this
// process, so that code with fixed keys lands below a test's own key.
class RootRedirect {
public:
    RootRedirect(HKEY root, HKEY replacement)
        : m_root(root), m_ok(RegOverridePredefKey(root, replacement) == ERROR_SUCCESS)
    {
    }
    ~RootRedirect() { RegOverridePredefKey(m_root, nullptr); }
    RootRedirect(const RootRedirect&) = delete;
    RootRedirect& operator=(const RootRedirect&) = delete;
    bool Ok() const { return m_ok; }

private:
    HKEY m_root;
    bool m_ok;
};
