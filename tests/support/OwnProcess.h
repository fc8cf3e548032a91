// A test case that needs a process of its own: one that no other case of its
// program has changed, in whatever order the cases run (--gtest_shuffle),
// such as a case that must not find a DLL that another case loaded for good.
#pragma once

// True when this program runs the current case alone (its --gtest_filter
// names that case and nothing else): the case then does its work here.
// Otherwise runs this program again as a child process, for the current case
// alone, adds a failure here, with the child's output, unless that case ran
// and passed there, and answers false: the case then returns.
bool InAProcessOfItsOwn();
