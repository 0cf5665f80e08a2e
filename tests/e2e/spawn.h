// Starting a program of the test's in a child of its own session.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// Runs binary with the words and exactly the environment given, in a new session, after
// prepare has set up the child (its descriptors, its terminal); returns the child's pid.
pid_t spawnProgram(const std::string& binary, const std::vector<std::string>& words,
                   std::vector<std::string> environment, const std::function<void()>& prepare);
