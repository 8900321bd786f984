// CMatrix: a small dense matrix of doubles addressed 1-based by (row, column), with the
// determinant by Gaussian elimination with scaled partial pivoting. The polynomial line fit
// solves its system with it.
#pragma once

#include <cstddef>
#include <vector>

class CMatrix
{
public:
    // Shown once for every allocation that fails.
    static constexpr const char* kNoMemoryText = "Not enough memory for PolyFit Algorithm!";

    // rows x columns zeros. A failed allocation shows the memory message and leaves the matrix
    // empty (0 x 0, IsValid FALSE); negative sizes give an empty matrix without a message.
    CMatrix(int rows, int columns);
    // A failed copy shows the memory message and leaves the matrix empty.
    CMatrix(const CMatrix& other);
    CMatrix& operator=(const CMatrix& other);
    ~CMatrix() = default;

    int GetRows() const { return m_rows; }
    int GetColumns() const { return m_columns; }
    // The matrix holds its elements: a matrix whose allocation failed does not.
    bool IsValid() const { return m_rows > 0 && m_columns > 0; }

    // Element (row, column), 1-based; both within the matrix, which is valid.
    double& operator()(int row, int column) { return m_cells[Offset(row, column)]; }
    double operator()(int row, int column) const { return m_cells[Offset(row, column)]; }

    void Fill(double value);

    // The determinant of a square matrix, on a copy; 0 for an empty or non-square one. When the
    // working copy cannot be allocated the memory message is shown, the result is 0 and
    // *complete (when given) false.
    double Determinant(bool* complete = nullptr) const;

private:
    size_t Offset(int row, int column) const
    {
        return static_cast<size_t>(row - 1) * static_cast<size_t>(m_columns) + static_cast<size_t>(column - 1);
    }
    void Assign(const CMatrix& other);

    int m_rows = 0;
    int m_columns = 0;
    std::vector<double> m_cells;   // row-major, rows x columns
};
