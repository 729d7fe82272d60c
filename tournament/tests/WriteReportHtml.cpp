// Test helper: writes the report page for a data JSON file, so the browser tests can open
// reports made up for them.  write_report_html IN.json OUT.html
#include <fstream>
#include <iostream>
#include <sstream>

#include "tournament/ReportPageHtml.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: write_report_html IN.json OUT.html\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    std::ofstream out(argv[2], std::ios::binary);
    if (!in || !(out << VK::Tournament::ReportPageHtml(data.str())) || !out.flush()) {
        std::cerr << "write_report_html: could not read " << argv[1] << " or write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
