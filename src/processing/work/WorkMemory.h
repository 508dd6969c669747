#pragma once

#include <QString>

#include "settings/JobSettings.h"

// The memory the picture work of a run (PictureWork.h) holds at its most, estimated ahead from
// the file's header and the job, for the run's memory budget (PictureQueue) and the window's
// (WindowMemory, which its previews share): what is counted against the budget while the
// picture is in work.
//
// It counts, in bytes:
// - the read: the file's bytes and the reader's buffers beside the picture it decodes, at the
//   reduction of ShrinkOnLoadDenominator (ReadMemoryEstimate, imaging/PictureIO.h);
// - the picture as decoded, which every output shares, and for the main output and each extra
//   size (ExtraOutputsOf): its own copy where its preparation changes pixels (flattening onto a
//   colour, removing metadata with its colour profile, a change of DPI, a decode more reduced than
//   the shared one), the picture its resize makes, and its encoding with the encoded bytes kept
//   for the commit (WriteMemoryEstimate);
// - the largest passing need of any output: the resampler's intermediate rows and a colour
//   reduction's buffers;
// - a few megabytes for the libraries' own state.
// The read's own buffers are gone before the outputs are worked on: the estimate is the larger of
// the read and the rest. Upper estimates throughout, for content that compresses worst.
qint64 WorkMemoryEstimate(const QString& path, const JobSettings& settings);
