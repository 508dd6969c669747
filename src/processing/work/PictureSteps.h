#pragma once

#include <QSize>
#include <QString>
#include <functional>

#include "imaging/HeaderFacts.h"
#include "imaging/Picture.h"
#include "processing/work/ResizeStep.h"
#include "settings/JobSettings.h"
#include "watermark/ImageWatermark.h"
#include "watermark/Watermark.h"

// The picture work of a run: what happens to one working picture, apart from the steps that
// commit (naming, questions, writing, logging), so that these steps can run for several
// pictures at once while the commits stay in list order. Each function reads only its
// arguments and reports its details lines through the sink, in order.

// Receives one details line; repaint asks for the details box to be repainted after it.
using DetailsSink = std::function<void(const QString& line, bool repaint)>;

// The reduction (1, 2, 4 or 8) at which a picture with these header facts is decoded for the
// run: when the resize will reduce a JPEG anyway ("ResizeChecked" with Fill), the largest one
// whose decoded size still covers the size the resize makes of the whole picture, so that the
// resampler only finishes the job. 1 whenever anything else would need the whole picture: no
// resize, Cut, a box below 2, a DPI change (it resamples the whole picture first), a trim of
// borders (what is left is not known before), another format, or a target that is not smaller. With
// extra sizes (ExtraOutputs.h), the smallest reduction that any of the picture's outputs allows:
// every output is made from one decode.
int ShrinkOnLoadDenominator(const HeaderFacts& facts, const JobSettings& settings);

// Reads the picture as the run needs it, decoded reduced when ShrinkOnLoadDenominator allows.
// *sizeAsStored receives the picture's size in its file when it came out reduced, and an
// invalid size otherwise; pass it on to ResizeAndWatermark. Throws PictureError.
Picture ReadWorkingPicture(const QString& path, const JobSettings& settings, QSize* sizeAsStored);

// The watermark font of the settings' six font keys.
WatermarkFont WatermarkFontOf(const JobSettings& settings);

// The image logo's options of the settings: "WmTrans", "WmPosit", "RemoveBgChecked",
// "WmBgColor" and "WmRelSize".
ImageLogoOptions ImageLogoOptionsOf(const JobSettings& settings);

// How the watermark follows each picture: "WmRelSize" and "WmAutoColor".
WatermarkFit WatermarkFitOf(const JobSettings& settings);

// The metadata choice of the settings, a MetaRemove item: "RemoveExif" on is RemoveAll
// whatever "MetaRemove" says (settings written before that key keep their meaning); nothing
// selected keeps all.
int MetadataChoiceOf(const JobSettings& settings);

// Metadata and resolution. The metadata choice: RemoveAll drops every metadata block (a picture
// with a colour profile is converted to sRGB first, so its colours stay), RemovePrivate the
// location and private data; then "MetaAuthor" and "MetaCopyright", their watermark macros
// expanded with the values of sourcePath and the picture as read, are stamped where filled in.
// With "ColorOutput" Convert to sRGB the picture is brought to sRGB (ColorOutput.h).
// The metadata blocks are read, edited and checked (EditMetadata) only for an output format that
// stores them. With "ChangeDPI" the resolution becomes "NewDPI". Returns what was left out of
// the metadata because it could not be read or written (see EditMetadata), empty when nothing
// was. Throws PictureError when the picture cannot be converted or resampled.
QString PrepareWorkingPicture(Picture& picture, const JobSettings& settings,
                              const QString& sourcePath);

// Resize ("ResizeChecked": ResizeWorkingPicture, ResizeStep.h) and watermark
// ("WatermarkChecked": the image logo unless "WmType" is Text). An error in either stops this
// step where it happened (a failed resize also skips the watermark) and is not reported: the
// picture goes on in whatever state the step left it. The one exception is a logo file that
// exists but cannot be read: its LogoError reaches the caller, for the picture to fail with that
// reason rather than go out without its mark. A relative size that leaves the watermark too
// small to draw says so in a details line, and so do a trim, a crop around a focus and a
// sharpening (ResizeOutcome::DetailsLines). inputs.SizeAsStored is what ReadWorkingPicture gave
// (an invalid size for a picture decoded whole). *outcome, when given, receives what the
// resize did.
void ResizeAndWatermark(Picture& picture, const JobSettings& settings, const QString& sourcePath,
                        const DetailsSink& details, const ResizeInputs& inputs = {},
                        ResizeOutcome* outcome = nullptr);

// Colour depth and encoder options for the target file type, unless the picture already has
// that type (sourceType) and "KeepQuality" is on. Returns whether the pixels changed. Throws
// when the colour reduction fails or the JPEG quality has no selection.
bool ApplyOutputOptions(Picture& picture, int sourceType, int targetType,
                        const JobSettings& settings, const DetailsSink& details);
