/*
 * Provides a file-open dialog for pictures with a preview pane. kFilter lists description and
 * pattern pairs, which NameFilters turns into Qt name filters whose patterns match any letter
 * case. The constructor uses Qt's own dialog, adds a QLabel to its grid, and connects
 * currentChanged to ShowPreview. ShowPreview numbers each request, reads a reduced picture on the
 * global thread pool and posts the result back to the window thread. There only the newest request
 * is shown, after which PreviewShown is emitted.
 */
#include "pictures/ui/OpenPicturesDialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>
#include <exception>

#include "imaging/PictureIO.h"
#include "util/uFunction.h"

// The text alternates a description and its patterns, separated by "|", and the patterns within an
// entry are separated by ";".
const QString TOpenPicDlg::kFilter = QStringLiteral(
    "Common Graphic Files|*.tif;*.gif;*.jpg;*.pcx;*.bmp;*.ico;*.cur;*.png;*.wmf;*.emf;*.tga;"
    "*.pxm;*.wbmp;*.jp2;*.j2k;*.dcx;*.heic;*.heif;*.hif;*.avif;*.webp;*.jxl;*.crw;*.avi;*.mpg;"
    "*.wmv|All Files|*.*|"
    "TIFF Bitmap (TIF;TIFF;FAX;G3N;G3F)|*.tif;*.tiff;*.fax;*.g3n;*.g3f|"
    "CompuServe Bitmap (GIF)|*.gif|JPEG Bitmap (JPG;JPEG;JPE)|*.jpg;*.jpeg;*.jpe|"
    "PaintBrush (PCX)|*.pcx|Windows Bitmap (BMP;DIB;RLE)|*.bmp;*.dib;*.rle|"
    "Windows Icon (ICO)|*.ico|Windows Cursor (CUR)|*.cur|Portable Network Graphics (PNG)|*.png|"
    "Windows Metafile (WMF)|*.wmf|Enhanced Windows Metafile (EMF)|*.emf|"
    "Targa Bitmap (TGA;TARGA;VDA;ICB;VST;PIX)|*.tga;*.targa;*.vda;*.icb;*.vst;*.pix|"
    "Portable Pixmap, GrayMap, BitMap (PXM;PPM;PGM;PBM)|*.pxm;*.ppm;*.pgm;*.pbm|"
    "Wireless Bitmap (WBMP)|*.wbmp|JPEG2000 (JP2)|*.jp2|"
    "JPEG2000 Code Stream (J2K;JPC;J2C)|*.j2k;*.jpc;*.j2c|Multipage PCX (DCX)|*.dcx|"
    "HEIF Image (HEIC;HEIF;HIF)|*.heic;*.heif;*.hif|AVIF Image (AVIF)|*.avif|"
    "WebP Image (WEBP)|*.webp|JPEG XL Image (JXL)|*.jxl|"
    "Camera RAW (CRW;CR2;NEF;RAW;PEF;RAF;X3F;BAY;ORF;SRF;MRW;DCR)|"
    "*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;*.srf;*.mrw;*.dcr");

namespace {

constexpr int kPreviewSize = 200;

// "*.jpg" as "*.[jJ][pP][gG]": the file view of this platform compares letter case.
QString AnyCasePattern(const QString& pattern) {
  // Only letters with two distinct cases become bracket pairs, so "*.jp2" gives "*.[jJ][pP]2".
  QString out;
  for (const QChar c : pattern) {
    if (c.isLetter() && c.toLower() != c.toUpper())
      out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
    else
      out += c;
  }
  return out;
}

}  // namespace

QStringList TOpenPicDlg::NameFilters(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  // Pairs are read two parts at a time; a final description with no pattern part is dropped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    // "*.*" becomes "*", which also matches names that have no dot.
    for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
      patterns.append(p == QStringLiteral("*.*") ? QStringLiteral("*") : AnyCasePattern(p));
    // "PaintBrush (PCX)" with "*.pcx" gives "PaintBrush (PCX) (*.[pP][cC][xX])";
    // HideNameFilterDetails keeps the patterns out of view.
    filters.append(parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                   QLatin1Char(')'));
  }
  return filters;
}

TOpenPicDlg::TOpenPicDlg(QWidget* parent) : QFileDialog(parent) {
  setObjectName(QStringLiteral("OpenPicDlg"));
  setWindowTitle(QStringLiteral("Select pictures"));
  // The dialog of the toolkit, not the desktop's, so that the preview pane can join it.
  setOption(QFileDialog::DontUseNativeDialog);
  setOption(QFileDialog::HideNameFilterDetails);
  setFileMode(QFileDialog::ExistingFiles);
  setAcceptMode(QFileDialog::AcceptOpen);
  setSizeGripEnabled(true);
  setNameFilters(NameFilters(kFilter));

  Preview = new QLabel(this);
  Preview->setObjectName(QStringLiteral("PreviewPane"));
  Preview->setFixedWidth(kPreviewSize + 10);
  Preview->setMinimumHeight(kPreviewSize + 40);
  Preview->setAlignment(Qt::AlignCenter);
  Preview->setWordWrap(true);
  Preview->setFrameShape(QFrame::StyledPanel);
  // The preview goes into a new column on the right of Qt's grid, starting at row 1; if the layout
  // is not a grid, the label is not placed.
  if (auto* grid = qobject_cast<QGridLayout*>(layout()))
    grid->addWidget(Preview, 1, grid->columnCount(), grid->rowCount() - 1, 1);
  connect(this, &QFileDialog::currentChanged, this, &TOpenPicDlg::ShowPreview);
  resize(820, 460);
}

TOpenPicDlg::~TOpenPicDlg() = default;

void TOpenPicDlg::ShowPreview(const QString& path) {
  // Each change of the current item raises the number, and a result is shown only if its number is
  // still the newest.
  const int request = ++Request;
  Preview->clear();
  // Folders and types the reader cannot read leave the pane empty and report an empty path.
  if (!QFileInfo(path).isFile() || !CanReadExtension(path)) {
    emit PreviewShown(QString());
    return;
  }
  Preview->setText(QStringLiteral("..."));
  // Read a reduced picture off the window thread; only the newest request is shown.
  QPointer<TOpenPicDlg> self(this);
  QThreadPool::globalInstance()->start([self, path, request] {
    QImage image;
    QString caption;
    try {
      const Picture picture = ReadPicture(path, [](const HeaderFacts& facts) {
        ReadOptions options;
        // The denominator doubles while the shortest side divided by twice the denominator stays
        // at or above 200, up to 8. For 3000 x 2000 it goes 2, 4, 8 (2000 / 8 = 250); for 800 x
        // 600 it stops at 2, since 600 / 4 = 150.
        while (options.ScaleDenominator < 8 &&
               std::min(facts.Width, facts.Height) / (options.ScaleDenominator * 2) >= kPreviewSize)
          options.ScaleDenominator *= 2;
        return options;
      });
      // The picture is fitted inside a 200 x 200 box, keeping its proportions.
      image = picture.Image.scaled(kPreviewSize, kPreviewSize, Qt::KeepAspectRatio,
                                   Qt::SmoothTransformation);
      // The caption prefers the size in Params when it is positive and otherwise uses the decoded
      // image's size.
      caption = QStringLiteral("%1 x %2, %3")
                    .arg(picture.Params.Width > 0 ? picture.Params.Width : picture.Width())
                    .arg(picture.Params.Height > 0 ? picture.Params.Height : picture.Height())
                    .arg(FileTypeName(picture.Params.FileType));
    } catch (const std::exception& e) {
      // On an error the image stays null, so only this message is shown.
      caption = QString::fromUtf8(e.what());
    }
    // Posted to the application object, which outlives the dialog; self is tested there, on
    // the window thread.
    QMetaObject::invokeMethod(
        qApp,
        [self, path, request, image, caption] {
          // The result is dropped when the dialog is gone or a newer request has started.
          if (!self || request != self->Request) return;
          if (image.isNull()) {
            self->Preview->setText(caption);
          } else {
            // Picture over a caption line: compose both into the label.
            QImage card(kPreviewSize, image.height() + 22, QImage::Format_RGB32);
            // The card is the image height plus 22 rows, which holds the text band from 4 to 22
            // below the image.
            card.fill(self->Preview->palette().color(QPalette::Window));
            QPainter p(&card);
            // A 150-pixel-wide image is drawn 25 pixels in from the left, which centres it.
            p.drawImage((kPreviewSize - image.width()) / 2, 0, image);
            p.setPen(self->Preview->palette().color(QPalette::WindowText));
            p.drawText(QRect(0, image.height() + 4, kPreviewSize, 18), Qt::AlignCenter, caption);
            p.end();
            self->Preview->setPixmap(QPixmap::fromImage(card));
          }
          // This is emitted for an error message as well as for a picture.
          emit self->PreviewShown(path);
        },
        Qt::QueuedConnection);
  });
}
