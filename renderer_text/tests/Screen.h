// CScreen: just enough of a terminal to see what the text renderer leaves on screen.
// Knows printable bytes, carriage return, line feed (scrolling at the bottom), cursor
// position (CSI H), erase in line (CSI K), erase in display (CSI J) and ignores window
// operations (CSI t). Any other control is recorded as unknown.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessaline::test {

class CScreen {
public:
    CScreen(int rows, int columns);

    void Feed(std::string_view bytes);

    // The row's text without trailing blanks.
    std::string Row(int row) const;

    int scrolls = 0;
    std::vector<std::string> unknown;  // controls this screen does not understand

private:
    void Put(char c);
    void LineFeed();
    void Control(std::string_view parameters, char final);

    int rows;
    int columns;
    int row = 0;
    int column = 0;
    std::vector<std::string> cells;
};

}  // namespace tessaline::test
