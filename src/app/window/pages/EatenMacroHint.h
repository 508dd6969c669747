#pragma once

class QLineEdit;

// Watches a field whose text the run expands (the watermark text, the rename template, the
// author, the copyright): while it holds what looks like a macro a shell ate ("{}", or "{$"
// that begins no macro; settings/MacroCheck.h), its text turns red and its tooltip says so, as
// a value pasted from a command line in double quotes would. Otherwise the field keeps its own
// colours and tooltip.
void WatchForEatenMacros(QLineEdit* edit);
