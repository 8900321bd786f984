// Number text that never depends on the process's locale: the system's files, the registry and
// the electronics always write numbers with a decimal point.
#pragma once

// Parses a decimal floating-point number as strtod does in the "C" locale: leading white space,
// an optional sign, digits with an optional "." and exponent. Hexadecimal, "inf" and "nan" are
// not numbers here ("0x10" reads as 0 and stops behind the "0"). When nothing can be read the
// result is 0 and *end is text. NULL text gives 0.
double ParseDoubleC(const char* text, const char** end = nullptr);

// Writes value as "%.*f" does in the "C" locale (a decimal point whatever the user's locale)
// into out, of size bytes with the NUL. Returns the length the full text has, as snprintf does.
int FormatFixedC(char* out, int size, int precision, double value);
