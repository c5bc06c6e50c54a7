// Message and retry boxes, and the texts of the DOS error codes.
#pragma once

#include <cstdint>
#include <string>

void MessageBox(int x1, int y1, int x2, int y2, const std::string& text);
void RetryBox(int x1, int y1, int x2, int y2, const std::string& text);
void ShowDosError(uint16_t code);
// The fixed text of a code ("Error" for codes without one of their own).
std::string DosErrorText(uint16_t code);
bool DosErrorRetryable(uint16_t code);
