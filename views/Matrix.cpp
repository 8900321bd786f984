#include "views/Matrix.h"

#include "platform/MessageBox.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>

namespace
{
// count elements of value into cells; false after the memory message when that fails.
template <class T>
bool Allocate(std::vector<T>& cells, uint64_t count, const T& value)
{
    try {
        if (count > cells.max_size())
            throw std::bad_alloc();
        cells.assign(static_cast<size_t>(count), value);
        return true;
    } catch (const std::bad_alloc&) {
        std::vector<T>().swap(cells);
        AppMessageBox(CMatrix::kNoMemoryText);
        return false;
    }
}
} // namespace

CMatrix::CMatrix(int rows, int columns)
{
    if (rows <= 0 || columns <= 0)
        return;
    if (!Allocate(m_cells, static_cast<uint64_t>(rows) * static_cast<uint64_t>(columns), 0.0))
        return;
    m_rows = rows;
    m_columns = columns;
}

CMatrix::CMatrix(const CMatrix& other)
{
    Assign(other);
}

CMatrix& CMatrix::operator=(const CMatrix& other)
{
    if (this != &other)
        Assign(other);
    return *this;
}

void CMatrix::Assign(const CMatrix& other)
{
    m_rows = 0;
    m_columns = 0;
    if (!other.IsValid()) {
        std::vector<double>().swap(m_cells);
        return;
    }
    std::vector<double> cells;
    if (!Allocate(cells, other.m_cells.size(), 0.0)) {
        std::vector<double>().swap(m_cells);
        return;
    }
    std::copy(other.m_cells.begin(), other.m_cells.end(), cells.begin());
    m_cells = std::move(cells);
    m_rows = other.m_rows;
    m_columns = other.m_columns;
}

void CMatrix::Fill(double value)
{
    std::fill(m_cells.begin(), m_cells.end(), value);
}

double CMatrix::Determinant(bool* complete) const
{
    if (complete)
        *complete = true;
    if (!IsValid() || m_rows != m_columns)
        return 0.0;
    const int n = m_rows;
    CMatrix a(*this);
    std::vector<int> index;
    std::vector<double> scale;
    if (!a.IsValid() || !Allocate(index, static_cast<uint64_t>(n) + 1, 0) ||
        !Allocate(scale, static_cast<uint64_t>(n) + 1, 0.0)) {
        if (complete)
            *complete = false;
        return 0.0;
    }

    for (int i = 1; i <= n; ++i) {
        double largest = 0.0;
        for (int j = 1; j <= n; ++j)
            largest = std::max(largest, std::fabs(a(i, j)));
        scale[i] = largest;
        index[i] = i;
    }
    double sign = 1.0;
    for (int k = 1; k < n; ++k) {
        // The pivot row: the largest scaled entry of column k among rows that are not all zero;
        // the first wins a tie.
        int p = k;
        double best = -1.0;
        for (int r = k; r <= n; ++r) {
            const double s = scale[index[r]];
            if (s == 0.0)
                continue;
            const double ratio = std::fabs(a(index[r], k)) / s;
            if (ratio > best) {
                best = ratio;
                p = r;
            }
        }
        if (p != k) {
            std::swap(index[p], index[k]);
            sign = -sign;
        }
        const double q = a(index[k], k);
        for (int i = k + 1; i <= n; ++i) {
            const double factor = q != 0.0 ? a(index[i], k) / q : 0.0;
            if (q != 0.0) {
                for (int j = k + 1; j <= n; ++j)
                    a(index[i], j) -= factor * a(index[k], j);
            }
            a(index[i], k) = factor;
        }
    }
    double result = sign;
    for (int i = 1; i <= n; ++i)
        result *= a(index[i], i);
    return result;
}
