#include "UpdateTask.h"

#include "TextConvert.h"

#include <json/json.h>

UpdateTask::UpdateTask() = default;
UpdateTask::~UpdateTask() = default;

CUpdateTaskList::CUpdateTaskList() = default;
CUpdateTaskList::~CUpdateTaskList() = default;

void CUpdateTaskList::Push(const UpdateTask& task)
{
    m_tasks.push_back(task);
}

std::deque<UpdateTask>* CUpdateTaskList::GetQueue()
{
    return &m_tasks;
}

namespace {

// The text of a member as a string conversion gives it, except that arrays and objects (for which
// JsonCpp's asString throws) read as empty text.
std::string MemberText(const Json::Value& element, const char* name)
{
    const Json::Value& value = element[name];
    if (value.isNull() || value.isArray() || value.isObject())
        return std::string();
    return value.asString();
}

// The leading decimal number of text, read the way atoi reads it: leading white space and one sign
// are skipped and digits are read up to the first non-digit. Instead of overflowing, a value too
// large for an int is held at the int range.
long long LeadingNumber(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const long long limit = 2147483648LL;
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > limit)
            value = limit;
    }
    return negative ? -value : value;
}

bool ReadVersionListOrThrow(const std::string& utf8, std::vector<UpdateTask>& tasks)
{
    Json::Value root;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::Reader reader;
#pragma GCC diagnostic pop
    if (!reader.parse(utf8, root, true))
        return false;
    if (!root.isObject())
        return false;

    const Json::Value& constRoot = root;
    const Json::Value& flag = constRoot["flag"];
    if (!flag.isString())
        return false;
    // atoi stops at the first NUL, as the C string would.
    if (LeadingNumber(flag.asCString()) != 1)
        return false;

    const Json::Value& list = constRoot["version_list"];
    Json::ArrayIndex count = 0;
    if (list.isArray())
        count = list.size();
    else if (list.isObject() && list.size() > 0)
        return false;

    for (Json::ArrayIndex i = 0; i < count; ++i) {
        const Json::Value& element = list[i];
        if (!element.isNull() && !element.isObject())
            return false;
        UpdateTask task;
        if (element.isObject()) {
            task.url = MemberText(element, "file_url");
            task.md5 = MemberText(element, "file_md5");
            task.content = Utf8ToWide(MemberText(element, "content"));
        }
        tasks.push_back(task);
    }
    return true;
}

} // namespace

bool ReadVersionList(const std::wstring& versionListText, std::vector<UpdateTask>& tasks)
{
    try {
        return ReadVersionListOrThrow(WideToUtf8(versionListText), tasks);
    } catch (const Json::Exception&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

std::wstring MakeUpdateHeadline(int taskCount)
{
    return L"正在为您更新至最新版本，共有" + std::to_wstring(taskCount) + L"个补丁需要下载";
}
