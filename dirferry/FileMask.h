// The file mask of the command line, matched against the names of one directory the way users
// know it from the file search: "*" is any run of characters, "?" exactly one character, case is
// ignored (ASCII letters), and "*.*" is every name, with or without a dot. Every other character,
// "[" and "\" included, stands for itself; a name starting with a dot is an ordinary name. A mask
// containing "/" matches nothing, since no name in a directory contains one.
#pragma once

#include <string>
#include <string_view>

class CFileMask
{
public:
    explicit CFileMask(std::string mask);

    bool Matches(std::string_view name) const;

private:
    std::string m_mask;
    bool m_everything = false;
};
