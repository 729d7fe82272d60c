// Collects what the code under test writes to std::cout.
#pragma once

#include <iostream>
#include <sstream>

namespace VK::TestSupport {

class CoutCapture {
public:
    CoutCapture() : previous(std::cout.rdbuf(captured.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(previous); }
    std::string Text() const { return captured.str(); }

private:
    std::ostringstream captured;
    std::streambuf* previous;
};

}  // namespace VK::TestSupport
