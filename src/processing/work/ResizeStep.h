#pragma once

#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

#include "imaging/HeaderFacts.h"
#include "imaging/Picture.h"
#include "settings/JobSettings.h"

// The resize step of a picture's work, as the settings ask for it: the uniform borders cut away
// ("TrimBorders"), the picture brought to its box (Cut, or Fill by one of the six types of
// "RsType": the older four, fill and crop at "RsFocus", fit and pad with "PadColor"), and the
// unsharp mask after a reduction ("RsSharpen"). The watermark comes after it.

// What the step takes besides the settings.
struct ResizeInputs {
  // The size in its file of a picture decoded reduced (JPEG DCT scaling), for the sizes to come
  // out as a whole decode would give them; invalid for a picture decoded whole.
  QSize SizeAsStored;
  // The point a fill and crop keeps nearest the middle of its window, in shares of the width
  // and height of the picture as read (0 to 1; outside that range it counts as the nearer
  // edge); it beats "RsFocus". None: "RsFocus" decides.
  std::optional<QPointF> FocalPoint{};
  // A box larger than the picture leaves it at its own size (the extra sizes); the two box
  // types never enlarge anyway.
  bool NeverEnlarge = false;
  // Whether the output format keeps transparency: a transparent "PadColor" (kColorNone) pads
  // with transparent pixels there, and with "FlattenColor" in any other format.
  bool KeepsTransparency = false;
};

// What the step did beyond the older resize, for the details lines and the preview's caption.
struct ResizeOutcome {
  QSize TrimmedFrom;  // the picture's size before the trim; invalid when nothing was cut
  QSize TrimmedTo;
  enum class Crop { None, Aligned, Automatic, FocalPoint };
  Crop Cropped = Crop::None;  // how a fill and crop chose what it kept
  bool Padded = false;        // a fit and pad filled part of the box
  double Reduction = 1;       // picture pixels per output pixel along the more reduced axis
  bool Sharpened = false;

  // The details lines of what was done ("Borders trimmed: 1200 x 900 kept of 1300 x 1000 ...",
  // "Cropped around the automatic focus ...", "Sharpened after the reduction ..."); none for
  // what the older resize does.
  QStringList DetailsLines() const;
  // The same in a few words for the preview's caption ("borders trimmed, cropped around the
  // focal point, sharpened"); empty when nothing of it was done.
  QString Words() const;
};

// The standard deviation, in output pixels, of the unsharp mask after a reduction by reduction
// picture pixels per output pixel: what is left of the source's own softness (about a source
// pixel, so 1 / reduction output pixels) together with the resampling filter's (about half an
// output pixel), sqrt(0.25 + 1 / reduction^2), within 0.5 to 1.2.
double SharpenRadius(double reduction);

// The amount of the unsharp mask for "RsSharpen" (1 to 100): 1/50 of it, so 50 adds the detail
// once and 100 twice.
double SharpenAmount(int rsSharpen);

// The resize step on the working picture (only the resize: the caller checks "ResizeChecked").
// Errors of the library (PictureError, no memory) leave the picture as the failed part left
// it and are not reported, as the older resize's are; what was done before them is in the
// outcome.
ResizeOutcome ResizeWorkingPicture(Picture& picture, const JobSettings& settings,
                                   const ResizeInputs& inputs);

// The size of the picture that the run would write for a picture of facts (the header's
// width, height and DPI), as far as the settings and the header decide it: the DPI change, the
// resize and its never-enlarge rule for an extra size (neverEnlarge). facts may be nullptr: the
// size is then given only where the box alone decides it (Cut, "Use width and height", fit and
// pad). Invalid where it is not known before the pixels are read: a trim of borders (except
// where the box alone decides), a picture whose header gives no size.
QSize PredictedOutputSize(const JobSettings& settings, const HeaderFacts* facts,
                          bool neverEnlarge = false);
