// The row lengths the image loops are checked on: every one from 1 to 70, which puts each loop's
// tail after every count of whole chunks, then the longer ones given.
#pragma once

#include <initializer_list>
#include <vector>

inline std::vector<int> RowLengths(std::initializer_list<int> longer)
{
    std::vector<int> lengths;
    for (int n = 1; n <= 70; ++n)
        lengths.push_back(n);
    lengths.insert(lengths.end(), longer);
    return lengths;
}
