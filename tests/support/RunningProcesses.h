// The processes that run now, for the tests that look for a program's
// processes by their name or their parent.
#pragma once

#include <windows.h>
// tlhelp32.h needs the types that windows.h declares.
#include <tlhelp32.h>

#include <vector>

// Each process of a snapshot taken now: its id, its parent's id and its
// program's file name.
std::vector<PROCESSENTRY32W> RunningProcesses();
