// CFxValue: the typed value of every block parameter (long, double, bool, pointer or vector) and
// its file text, the kind letter followed by the value in square brackets: "L[-5]", "D[0.002]",
// "B[1]", "P[0]", "V[1.5,0,-2]".
#pragma once

#include "core/StringValue.h"
#include "core/Vector3.h"
#include "platform/Types.h"

#include <cstdint>

class CFxValue
{
public:
    // The kind numbers, also the kind column of the blocks' name tables.
    enum : int
    {
        KindNone = 0,
        KindLong = 1,
        KindDouble = 2,
        KindBool = 3,
        KindPointer = 4,
        KindVector = 5,
    };

    // Every call site states its kind: an int (LONG and BOOL are both int here) would otherwise
    // silently become a bool. A long beyond the 32-bit range saturates.
    explicit CFxValue(long value);
    explicit CFxValue(double value);
    explicit CFxValue(bool value);
    explicit CFxValue(void* pointer);
    explicit CFxValue(const CVector3& vector);
    CFxValue(int) = delete;
    CFxValue(unsigned int) = delete;
    // A bool kept as the 32-bit BOOL it came from; any non-zero value is true.
    static CFxValue FromBOOL(BOOL value);
    // A value of no kind (0): its text is "?[0]", which FromText refuses.
    static CFxValue None() { return CFxValue(); }

    CFxValue(const CFxValue&) = default;
    CFxValue& operator=(const CFxValue&) = default;
    virtual ~CFxValue() = default;

    int GetKind() const { return m_kind; }
    // The 32-bit scalar of a long or a bool, the low 32 bits of a pointer; 0 for other kinds.
    LONG GetLong() const;
    // The pointer of kind 4 with all its bits; NULL for other kinds.
    void* GetPointer() const;
    // The double of kind 2; 0.0 for other kinds.
    double GetDouble() const;
    // Copies the vector of kind 5 into out ((0, 0, 0) for other kinds) and returns out.
    CVector3& GetVector(CVector3& out) const;

    // The text form; "?[0]" for a kind outside 1 to 5. Doubles keep six significant digits.
    CStringValue& ToText(CStringValue& out) const;
    // Parses a text form and takes its kind and value; FALSE and no change when the text is not
    // one. Trailing text after a number is ignored ("L[12abc]" is 12); a long saturates to 32
    // bits; a bool keeps the low 16 bits, sign-extended ("B[65535]" is -1, true).
    BOOL FromText(const CStringValue& text);

private:
    CFxValue() = default;

    CVector3 m_vector;
    intptr_t m_integer = 0;  // kinds 1, 3 (32-bit values) and 4 (pointer-sized)
    double m_double = 0.0;   // kind 2
    int m_kind = KindNone;
};
