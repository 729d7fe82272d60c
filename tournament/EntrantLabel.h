// The names entrants are shown by: given on the command line as NAME=PATH[:N], or made from
// the file's name. Is: the split of such a word and the rule a name follows. Is not: the
// plan's files, which go by a key of their own (SEntrant::name) that a name never becomes.
// A name is anyone's free text shown on terminals, in CSV files and in a web page: it is
// held to plain characters and a length rather than escaped in each of those places alone.
#pragma once

#include <cstddef>
#include <string>

namespace VK::Tournament {

constexpr size_t maxLabelLength = 40;

// Empty when `label` may name an entrant, else why not, in words.
std::string LabelProblem(const std::string& label);

// Splits "NAME=PATH[:N]" into the name and "PATH[:N]"; true when the word carries a name
// (which may still break the rule). A word with a '/' before its first '=', or that is a
// file of its own, is all path.
bool SplitLabel(const std::string& word, std::string& label, std::string& rest);

}  // namespace VK::Tournament
