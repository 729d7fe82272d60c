#include "Screen.h"

#include <algorithm>
#include <cstdlib>

namespace tessaline::test {

CScreen::CScreen(int rows, int columns)
    : rows(rows), columns(columns), cells(static_cast<size_t>(rows), std::string(static_cast<size_t>(columns), ' ')) {}

void CScreen::Feed(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\x1b') {
            if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
                unknown.emplace_back(bytes.substr(i, 2));
                ++i;
                continue;
            }
            size_t end = i + 2;
            while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
            if (end >= bytes.size()) {
                unknown.emplace_back(bytes.substr(i));
                return;
            }
            Control(bytes.substr(i + 2, end - i - 2), bytes[end]);
            i = end;
        } else if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            LineFeed();
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            unknown.emplace_back(1, c);
        } else {
            Put(c);
        }
    }
}

std::string CScreen::Row(int index) const {
    std::string text = cells[static_cast<size_t>(index)];
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

void CScreen::Put(char c) {
    if (column == columns) {
        column = 0;
        LineFeed();
    }
    cells[static_cast<size_t>(row)][static_cast<size_t>(column++)] = c;
}

void CScreen::LineFeed() {
    if (row + 1 < rows) {
        ++row;
        return;
    }
    cells.erase(cells.begin());
    cells.emplace_back(static_cast<size_t>(columns), ' ');
    ++scrolls;
}

void CScreen::Control(std::string_view parameters, char final) {
    const std::string text(parameters);
    switch (final) {
        case 'H': {
            int line = 1, place = 1;
            if (!text.empty()) {
                line = std::max(1, std::atoi(text.c_str()));
                const size_t semicolon = text.find(';');
                if (semicolon != std::string::npos) place = std::max(1, std::atoi(text.c_str() + semicolon + 1));
            }
            row = std::min(line, rows) - 1;
            column = std::min(place, columns) - 1;
            return;
        }
        case 'K':
            if (!text.empty() && text != "0") break;
            std::fill(cells[static_cast<size_t>(row)].begin() + column, cells[static_cast<size_t>(row)].end(), ' ');
            return;
        case 'J':
            if (!text.empty() && text != "0") break;
            std::fill(cells[static_cast<size_t>(row)].begin() + column, cells[static_cast<size_t>(row)].end(), ' ');
            for (size_t r = static_cast<size_t>(row) + 1; r < cells.size(); ++r) cells[r].assign(static_cast<size_t>(columns), ' ');
            return;
        case 't':
            return;
        default:
            break;
    }
    unknown.push_back("CSI " + text + final);
}

}  // namespace tessaline::test
