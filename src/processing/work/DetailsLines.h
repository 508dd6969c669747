#pragma once

#include <QString>

#include "imaging/HeaderFacts.h"
#include "processing/work/SizeLimit.h"

// The run's details box: the shape of a line, and the lines that more than one step of a run
// writes (the worker that reads a picture and the loop that commits it). Each picture's lines
// end with the separator.

// One details line; Repaint asks for the details box to be repainted after it.
struct DetailsLine {
  QString Text;
  bool Repaint = false;
};

// The separator line (49 hyphens).
extern const QString kDetailsSeparator;

// "Reading " + the full path + " ...": a picture is about to be read.
QString ReadingLine(const QString& path);

// "Error reading " + the file name + " ...": a picture could not be read; the next line says
// why.
QString ErrorReadingLine(const QString& path);

// "Damaged file " + the file name + ": " + what the read lost + " ...": a picture was read
// only partly and goes on as far as it was read.
QString DamagedFileLine(const QString& path, const QString& damage);

// What becomes of a source of several frames, written as one picture: "only the first of 3
// frames is written" ("only the first of 3 or more frames is written" for a count that stopped
// early); empty for a still picture.
QString FramesLeftOutText(FrameCount frames);

// The file name + ": " + FramesLeftOutText + " ...": the picture read holds several frames, of
// which the outputs get the first.
QString FramesLeftOutLine(const QString& path, FrameCount frames);

// "Metadata left out of " + the file name + ": " + what was left out + " ...": metadata of the
// picture that could not be read or written (see EditMetadata); the picture goes on without it.
QString MetadataLeftOutLine(const QString& path, const QString& leftOut);

// The file name + ": " + how its output was made ("kept its JPEG data", "re-encoded" ...), with
// " (" + the reason + ")" where one is given, + " ...".
QString EncodingLine(const QString& path, const QString& encoding, const QString& reason);

// What a size limit did to an output: the file name + ": made to fit " + the limit + " KB: " +
// the outcome's words (+ "; " + its remark) + " ...", or for an output that does not fit, the
// file name + ": " + the outcome's FailureText + " ...".
QString SizeLimitLine(const QString& path, const SizeLimitOutcome& outcome);

// "Error processing " + the file name + " ...": a step after reading failed; the next line says
// why.
QString ErrorProcessingLine(const QString& path);

// "Error writing file ...": the output could not be written; the next line says why.
extern const QString kErrorWritingLine;
