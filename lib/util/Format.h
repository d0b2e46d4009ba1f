// printf-style formatting into std::string, the one way texts are built from
// templates ("%s %s", "%d_%s.txt", ...) throughout the program.
#pragma once

#include <cstdarg>
#include <string>

std::string StrFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string StrFormatV(const char* fmt, va_list args);
// Appends the formatted text to `out`.
void StrAppendFormat(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
