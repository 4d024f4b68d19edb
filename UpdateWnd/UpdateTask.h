// The version list the updater is started with, and the patches it asks for.
#pragma once

#include <deque>
#include <string>
#include <vector>

// One patch archive to install.
struct UpdateTask {
    UpdateTask();
    ~UpdateTask();

    std::string url;       // address of the archive, UTF-8
    std::string md5;       // expected digest, compared exactly with the 32 lower-case hex digits
    std::wstring content;  // release notes, with their <...> markup
};

// The updater's tasks, first patch at the front. Filled once on the UI thread before the update
// worker starts, then only read; it has no lock.
class CUpdateTaskList {
public:
    CUpdateTaskList();
    ~CUpdateTaskList();
    CUpdateTaskList(const CUpdateTaskList&) = delete;
    CUpdateTaskList& operator=(const CUpdateTaskList&) = delete;

    // Appends a copy of task at the back.
    void Push(const UpdateTask& task);
    // The tasks; never NULL.
    std::deque<UpdateTask>* GetQueue();

private:
    std::deque<UpdateTask> m_tasks;
};

// The updater's one task list (defined with the other globals, UpdaterGlobals.cpp).
extern CUpdateTaskList g_updateTasks;

// Reads the version list (the program's argument text, a JSON object) into tasks, which must be
// empty. True when the list is accepted: "flag" is a string reading 1 and every element of
// "version_list" is an object or null; tasks then holds one task per element, in order. False when
// it is refused, and tasks is then to be ignored. Keeps no state and writes no log.
bool ReadVersionList(const std::wstring& versionListText, std::vector<UpdateTask>& tasks);

// The update window's headline once a list with taskCount patches has been accepted.
std::wstring MakeUpdateHeadline(int taskCount);
