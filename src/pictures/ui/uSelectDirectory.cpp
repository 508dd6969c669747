/*
 * Fills the volume box from the mounted volumes, roots the folder tree at the chosen volume and
 * keeps the path field and the tree in step. SetFolder stores the asked-for folder in Wanted, and
 * ShowWanted applies it again each time the background-loading model reports new or rearranged
 * rows. Any user action in the tree clears Wanted, except the tree moves that ShowWanted makes
 * itself while ShowingWanted is set. Folder() prefers a typed existing path over the tree's
 * current folder.
 */
#include "pictures/ui/uSelectDirectory.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QScrollBar>
#include <QStorageInfo>
#include <QStyle>
#include <algorithm>

#include "ui_uSelectDirectory.h"
#include "util/ui/WindowLook.h"

// The constructor selects index 0, so "*.*" is the starting filter.
const QStringList TfrmSelDir::kFilterItems = {
    "*.*",   "*.jpg", "*.tif", "*.gif",  "*.pcx",  "*.bmp",  "*.ico",
    "*.cur", "*.png", "*.wmf", "*.emf",  "*.tga",  "*.pxm",  "*.wbmp",
    "*.jp2", "*.j2k", "*.dcx", "*.heic", "*.avif", "*.webp", "*.jxl"};

namespace {

// Exact, case-sensitive match on the file system type name that QStorageInfo reports.
bool IsPseudoFileSystem(const QByteArray& type) {
  static const QList<QByteArray> kPseudo = {
      "proc",     "sysfs",      "devtmpfs", "devpts",  "tmpfs",  "cgroup",
      "cgroup2",  "securityfs", "debugfs",  "tracefs", "mqueue", "hugetlbfs",
      "pstore",   "bpf",        "configfs", "fusectl", "autofs", "binfmt_misc",
      "efivarfs", "rpc_pipefs", "nsfs",     "squashfs"};
  return kPseudo.contains(type);
}

// A prefix counts only as a whole path component, so "/devices" is kept while "/dev/shm" is
// dropped. "/run/media/usb" passes through the exception, but "/run/media" itself does not,
// because it lacks the trailing slash.
bool IsSystemMount(const QString& root) {
  for (const char* prefix : {"/proc", "/sys", "/dev", "/run", "/snap", "/boot"}) {
    const QString p = QLatin1String(prefix);
    if (root == p || root.startsWith(p + QLatin1Char('/'))) {
      // Removable media that the desktop mounts live under /run/media.
      return !root.startsWith(QStringLiteral("/run/media/"));
    }
  }
  return false;
}

}  // namespace

QStringList TfrmSelDir::Volumes() {
  QStringList roots;
  for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
    const QString root = QDir::toNativeSeparators(v.rootPath());
    // The isDir test drops mount points that are single files.
    if (!v.isValid() || !v.isReady() || !QFileInfo(v.rootPath()).isDir()) continue;
    if (IsPseudoFileSystem(v.fileSystemType()) || IsSystemMount(v.rootPath())) continue;
    // A mount point listed more than once is kept once.
    if (!roots.contains(root)) roots.append(root);
  }
  // The root folder is taken out and put first, even when it was filtered out or not listed among
  // the mounted volumes.
  const QString top = QDir::toNativeSeparators(QDir::rootPath());
  roots.removeAll(top);
  roots.sort();
  roots.prepend(top);
  return roots;
}

TfrmSelDir::TfrmSelDir(QWidget* parent)
    : QDialog(parent), UiForm(std::make_unique<Ui::TfrmSelDir>()) {
  UiForm->setupUi(this);
  setFont(TahomaFont(11));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // Room for twenty rows of the tree at least; larger when the user makes it so.
  const int row = std::max(fontMetrics().height() + 4, 20);
  UiForm->TreeViewMain->setMinimumHeight(20 * row + 2 * UiForm->TreeViewMain->frameWidth() +
                                         style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  setMinimumSize(sizeHint().expandedTo(QSize(380, 0)));
  resize(minimumSize().expandedTo(QSize(420, 0)));

  Folders = new QFileSystemModel(this);
  // Only folders are listed, never files.
  Folders->setFilter(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Drives);
  Folders->setRootPath(QDir::rootPath());
  UiForm->TreeViewMain->setModel(Folders);
  UiForm->TreeViewMain->setAccessibleName(QStringLiteral("Folders"));
  // The folders are listed in the background: once the ones on the way to the wanted folder
  // are there, it is shown again, expanded and in view.
  // Rows arriving or sorted later move it again, so those bring it back into view too.
  connect(Folders, &QFileSystemModel::directoryLoaded, this, &TfrmSelDir::ShowWanted,
          Qt::QueuedConnection);
  connect(Folders, &QAbstractItemModel::layoutChanged, this, &TfrmSelDir::ShowWanted,
          Qt::QueuedConnection);
  connect(Folders, &QAbstractItemModel::rowsInserted, this, &TfrmSelDir::ShowWanted,
          Qt::QueuedConnection);
  // Anything the user does in the tree ends the wish to show the start folder.
  QTreeView* tree = UiForm->TreeViewMain;
  const auto userActed = [this] {
    // Expanding, scrolling and moving the current row inside ShowWanted emit these signals
    // directly; ShowingWanted keeps them from clearing Wanted.
    if (!ShowingWanted) Wanted.clear();
  };
  connect(tree, &QTreeView::clicked, this, userActed);
  connect(tree, &QTreeView::expanded, this, userActed);
  connect(tree, &QTreeView::collapsed, this, userActed);
  connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, this, userActed);
  connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this, userActed);
  // Only the name column stays visible.
  for (int column = 1; column < Folders->columnCount(); ++column)
    UiForm->TreeViewMain->hideColumn(column);
  // The path field follows the tree, except while the user types into it.
  connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            // While the field has the focus, the user's own text is left alone, even when the edit
            // moves the tree through SetFolder.
            if (UiForm->edtFolder->hasFocus() || !current.isValid()) return;
            UiForm->edtFolder->setText(QDir::toNativeSeparators(Folders->filePath(current)));
          });
  connect(UiForm->edtFolder, &QLineEdit::textEdited, this, &TfrmSelDir::edtFolderEdited);

  // Adding items to the empty box selects the first one before the connection exists, so the first
  // volume is shown by the explicit call below.
  UiForm->DriveList->addItems(Volumes());
  connect(UiForm->DriveList, &QComboBox::currentTextChanged, this, &TfrmSelDir::ShowVolume);
  ShowVolume(UiForm->DriveList->currentText());

  UiForm->cbFilterType->addItems(kFilterItems);
  UiForm->cbFilterType->setCurrentIndex(0);
  UiForm->cbInSubDir->setChecked(false);

  connect(UiForm->btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(UiForm->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmSelDir::~TfrmSelDir() = default;

void TfrmSelDir::ShowVolume(const QString& root) {
  Wanted.clear();
  // The box holds native separators, and the model expects '/'.
  const QModelIndex index = Folders->index(QDir::fromNativeSeparators(root));
  UiForm->TreeViewMain->setRootIndex(index);
  UiForm->TreeViewMain->setCurrentIndex(index);
}

void TfrmSelDir::SetFolder(const QString& folder) {
  QString existing = QDir::cleanPath(QDir::fromNativeSeparators(folder));
  // Walks up to the nearest existing folder, for example from "/home/u/gone/deeper" to "/home/u".
  // The walk stops when a path is its own parent, and an empty path ends at the return below.
  while (!existing.isEmpty() && !QFileInfo(existing).isDir()) {
    const QString parent = QFileInfo(existing).path();
    if (parent == existing) break;
    existing = parent;
  }
  if (!QFileInfo(existing).isDir()) return;
  existing = QFileInfo(existing).absoluteFilePath();

  // The volume whose mount point is the longest prefix of the folder.
  int best = -1;
  qsizetype bestLength = -1;
  for (int i = 0; i < UiForm->DriveList->count(); ++i) {
    const QString root = QDir::fromNativeSeparators(UiForm->DriveList->itemText(i));
    // A "/" is appended to the root before the prefix test, so "/mnt/data2" is not taken as lying
    // inside "/mnt/data". For "/mnt/data/pics", the root "/" (length 1) loses to "/mnt/data"
    // (length 9).
    const bool holds = root == QStringLiteral("/") || existing == root ||
                       existing.startsWith(root.endsWith('/') ? root : root + QLatin1Char('/'));
    if (holds && root.size() > bestLength) {
      best = i;
      bestLength = root.size();
    }
  }
  // Wanted is set only after this line, because a volume change runs ShowVolume, which clears it.
  if (best >= 0) UiForm->DriveList->setCurrentIndex(best);  // clears Wanted
  Wanted = existing;
  // If the model cannot give an index for the folder yet, the queued signals call ShowWanted again
  // as rows arrive.
  ShowWanted();
}

void TfrmSelDir::ShowWanted() {
  if (Wanted.isEmpty()) return;
  const QModelIndex index = Folders->index(Wanted);
  if (!index.isValid()) return;
  QTreeView* tree = UiForm->TreeViewMain;
  ShowingWanted = true;
  // Expands every ancestor below the tree's root index; the root itself stays as it is.
  for (QModelIndex p = index.parent(); p.isValid() && p != tree->rootIndex(); p = p.parent())
    tree->expand(p);
  tree->setCurrentIndex(index);
  tree->scrollTo(index, QAbstractItemView::PositionAtCenter);
  ShowingWanted = false;
}

void TfrmSelDir::edtFolderEdited(const QString& text) {
  const QString typed = QDir::fromNativeSeparators(text.trimmed());
  // Partial or mistyped paths are ignored until they name an existing folder.
  if (typed.isEmpty() || !QFileInfo(typed).isDir()) return;
  SetFolder(typed);
}

QString TfrmSelDir::Folder() const {
  const QString typed = QDir::fromNativeSeparators(UiForm->edtFolder->text().trimmed());
  // A typed folder is returned cleaned and absolute; a relative path is resolved against the
  // working directory.
  if (!typed.isEmpty() && QFileInfo(typed).isDir())
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(typed).absoluteFilePath()));
  const QModelIndex index = UiForm->TreeViewMain->currentIndex();
  const QString path = index.isValid()
                           ? Folders->filePath(index)
                           : QDir::fromNativeSeparators(UiForm->DriveList->currentText());
  return QDir::toNativeSeparators(path);
}

QString TfrmSelDir::Filter() const { return UiForm->cbFilterType->currentText(); }
bool TfrmSelDir::IncludeSubfolders() const { return UiForm->cbInSubDir->isChecked(); }
void TfrmSelDir::SetFilter(const QString& filter) { UiForm->cbFilterType->setCurrentText(filter); }
void TfrmSelDir::SetIncludeSubfolders(bool on) { UiForm->cbInSubDir->setChecked(on); }
QLineEdit* TfrmSelDir::edtFolder() const { return UiForm->edtFolder; }
QComboBox* TfrmSelDir::DriveList() const { return UiForm->DriveList; }
QTreeView* TfrmSelDir::TreeViewMain() const { return UiForm->TreeViewMain; }
QComboBox* TfrmSelDir::cbFilterType() const { return UiForm->cbFilterType; }
QCheckBox* TfrmSelDir::cbInSubDir() const { return UiForm->cbInSubDir; }
