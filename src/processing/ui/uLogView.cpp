/*
 * Shows the records of a process log in a read-only three-column table, and saves or prints the
 * log's export text. The constructor builds a toolbar with Save and Print, fills the table once
 * from Log.Entries() and centres the dialog, so later entries are not shown. Save asks for a path
 * and hands it to SaveTo, which writes Log.ExportText() and turns a std::exception into a message
 * box. Print uses the default printer or, when none is set up, a PDF file the user picks, and
 * PrintTo lays out that same export text as a plain-text document.
 */
#include "processing/ui/uLogView.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "processing/records/ProcessLog.h"
#include "util/Errors.h"
#include "util/FileWrite.h"
#include "util/ui/Questions.h"
#include "util/ui/SaveDialog.h"
#include "util/ui/WindowLook.h"

namespace {

// Starting size in pixels. The user can shrink the dialog, but never below kMinimumSize.
constexpr QSize kSize{570, 375};
constexpr QSize kMinimumSize{300, 300};

// Folder the file dialogs open in. The Documents location may be reported even though the folder
// has not been created; in that case the home folder is used.
QString StartFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return QDir(documents).exists() ? documents : QDir::homePath();
}

}  // namespace

// Log is held by reference, so the ProcessLog must outlive the dialog.
TfrmLogView::TfrmLogView(const ProcessLog& log, QWidget* parent) : QDialog(parent), Log(log) {
  setWindowTitle(QStringLiteral("Logs"));
  setFont(TahomaFont(11));
  setMinimumSize(kMinimumSize);
  resize(kSize);

  tbLog = new QToolBar(this);
  tbLog->setObjectName(QStringLiteral("tbLog"));
  tbLog->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  actSave = tbLog->addAction(ProgramIcon(QStringLiteral("editor-save")), QStringLiteral("Save"));
  actSave->setObjectName(QStringLiteral("actSave"));
  actSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  actSave->setToolTip(QStringLiteral("Save the records as a CSV or DAT file (Ctrl+S)"));
  actPrint = tbLog->addAction(ProgramIcon(QStringLiteral("print")), QStringLiteral("&Print"));
  actPrint->setObjectName(QStringLiteral("actPrint"));
  actPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  actPrint->setToolTip(QStringLiteral("Print the records (Ctrl+P)"));
  connect(actSave, &QAction::triggered, this, &TfrmLogView::actSaveExecute);
  connect(actPrint, &QAction::triggered, this, &TfrmLogView::actPrintExecute);

  const auto& records = Log.Entries();
  // The row count is fixed from the entries at construction. The three columns match the three
  // cells filled for each record below.
  lvLog = new QTableWidget(static_cast<int>(records.size()), 3, this);
  lvLog->setObjectName(QStringLiteral("lvLog"));
  lvLog->setAccessibleName(QStringLiteral("Log records"));
  lvLog->setHorizontalHeaderLabels(
      {QStringLiteral("Time"), QStringLiteral("Title"), QStringLiteral("Description")});
  lvLog->verticalHeader()->hide();
  // Row height is the font's line height plus 6 pixels; a 14-pixel font gives 20-pixel rows.
  lvLog->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  lvLog->setShowGrid(true);
  lvLog->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvLog->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvLog->setWordWrap(false);
  // With wrapping off, long cells lose their middle to an ellipsis. The full text stays readable
  // in each item's tooltip.
  lvLog->setTextElideMode(Qt::ElideMiddle);
  // The Title column starts 160 pixels wide, and the last column (Description) takes whatever
  // width is left.
  lvLog->horizontalHeader()->resizeSection(1, 160);
  lvLog->horizontalHeader()->setStretchLastSection(true);
  for (int row = 0; row < static_cast<int>(records.size()); ++row) {
    const ProcessLogEntry& r = records[static_cast<std::size_t>(row)];
    // The order must follow the header labels: Time, Title, Description.
    const QString cells[] = {r.Time, r.Title, r.Description};
    for (int column = 0; column < 3; ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      item->setToolTip(cells[column]);
      lvLog->setItem(row, column, item);
    }
  }
  // The time column is at least 115 pixels wide, and as wide as the times need.
  lvLog->resizeColumnToContents(0);
  // For example, times that need 90 pixels get 115, and times that need 140 keep 140.
  lvLog->horizontalHeader()->resizeSection(0, std::max(115, lvLog->columnWidth(0)));
  // The newest records are the ones looked for: they are in view at first.
  lvLog->scrollToBottom();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tbLog);
  layout->addWidget(lvLog, 1);

  // Escape closes the window wherever the focus is (the list would keep the key otherwise).
  auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // reject() closes the dialog without a result.
  connect(close, &QShortcut::activated, this, &QDialog::reject);

  // rect() is in local coordinates, so its centre is half the dialog's size. Subtracting it puts
  // the dialog's middle on the middle of the screen's free area. No move happens when there is no
  // screen.
  if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

void TfrmLogView::actSaveExecute() {
  const QString path = AskSaveFile(this, QStringLiteral("Save"),
                                   {{QStringLiteral("CSV File (*.csv)"), QStringLiteral("csv")},
                                    {QStringLiteral("Binary File (*.dat)"), QStringLiteral("dat")}},
                                   StartFolder());
  // An empty path means the dialog was cancelled. Both filters get the same export text; the
  // choice only sets the file's name.
  if (!path.isEmpty()) SaveTo(path);
}

// Only std::exception is caught here; any other thrown type passes through to the caller.
bool TfrmLogView::SaveTo(const QString& path) {
  try {
    WriteFileReplacing(path, Log.ExportText());
    return true;
  } catch (const std::exception& e) {
    ShowError(this, ErrorText(e));
    return false;
  }
}

void TfrmLogView::actPrintExecute() {
  // HighResolution lays out at the printer's own resolution rather than the screen's.
  QPrinter printer(QPrinter::HighResolution);
  // A null default printer means none is configured.
  if (QPrinterInfo::defaultPrinter().isNull()) {
    // Nothing to print on: the printout goes into a PDF file, which can be printed later.
    const QString path =
        AskSaveFile(this, QStringLiteral("No printer is set up: print into a PDF file"),
                    {{QStringLiteral("PDF File (*.pdf)"), QStringLiteral("pdf")}},
                    QDir(StartFolder()).filePath(QStringLiteral("Logs.pdf")));
    // Cancelling the PDF dialog prints nothing and shows no error.
    if (path.isEmpty()) return;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
  }
  printer.setDocName(QStringLiteral("Logs"));
  PrintTo(printer);
  // The error state is read after printing. The output file name is set only by the PDF branch
  // above, so the message names a file only in that case.
  if (printer.printerState() == QPrinter::Error)
    ShowError(this, printer.outputFileName().isEmpty()
                        ? QStringLiteral("The logs could not be printed.")
                        : QStringLiteral("The logs could not be printed into %1.")
                              .arg(QDir::toNativeSeparators(printer.outputFileName())));
}

void TfrmLogView::PrintTo(QPrinter& printer) const {
  QTextDocument document;
  // A size in points: the printer's pixels are much smaller than the screen's.
  QFont text = font();
  text.setPointSize(10);
  document.setDefaultFont(text);
  // The export text arrives as UTF-8 bytes with CRLF line ends. Turning these into plain newlines
  // makes each record line exactly one paragraph of the document.
  document.setPlainText(
      QString::fromUtf8(Log.ExportText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  document.print(&printer);
}
