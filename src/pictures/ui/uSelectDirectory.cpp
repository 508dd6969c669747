#include "pictures/ui/uSelectDirectory.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QStorageInfo>

#include "ui_uSelectDirectory.h"
#include "util/ui/WindowLook.h"

const QStringList TfrmSelDir::kFilterItems = {
    "*.*",   "*.jpg", "*.tif", "*.gif", "*.pcx",  "*.bmp", "*.ico", "*.cur", "*.png",
    "*.wmf", "*.emf", "*.tga", "*.pxm", "*.wbmp", "*.jp2", "*.j2k", "*.dcx"};

namespace {

bool IsPseudoFileSystem(const QByteArray& type) {
  static const QList<QByteArray> kPseudo = {
      "proc",      "sysfs",  "devtmpfs", "devpts",   "tmpfs",    "cgroup",  "cgroup2",
      "securityfs", "debugfs", "tracefs", "mqueue",  "hugetlbfs", "pstore", "bpf",
      "configfs",  "fusectl", "autofs",  "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs",
      "squashfs"};
  return kPseudo.contains(type);
}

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
    if (!v.isValid() || !v.isReady() || !QFileInfo(v.rootPath()).isDir()) continue;
    if (IsPseudoFileSystem(v.fileSystemType()) || IsSystemMount(v.rootPath())) continue;
    if (!roots.contains(root)) roots.append(root);
  }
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
  setFixedSize(334, 241);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  Folders = new QFileSystemModel(this);
  Folders->setFilter(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Drives);
  Folders->setRootPath(QDir::rootPath());
  UiForm->TreeViewMain->setModel(Folders);
  for (int column = 1; column < Folders->columnCount(); ++column)
    UiForm->TreeViewMain->hideColumn(column);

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
  const QModelIndex index = Folders->index(QDir::fromNativeSeparators(root));
  UiForm->TreeViewMain->setRootIndex(index);
  UiForm->TreeViewMain->setCurrentIndex(index);
}

void TfrmSelDir::SetFolder(const QString& folder) {
  QString existing = QDir::cleanPath(QDir::fromNativeSeparators(folder));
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
    const bool holds = root == QStringLiteral("/") || existing == root ||
                       existing.startsWith(root.endsWith('/') ? root : root + QLatin1Char('/'));
    if (holds && root.size() > bestLength) {
      best = i;
      bestLength = root.size();
    }
  }
  if (best >= 0) UiForm->DriveList->setCurrentIndex(best);
  const QModelIndex index = Folders->index(existing);
  UiForm->TreeViewMain->setCurrentIndex(index);
  UiForm->TreeViewMain->scrollTo(index);
}

QString TfrmSelDir::Folder() const {
  const QModelIndex index = UiForm->TreeViewMain->currentIndex();
  const QString path = index.isValid() ? Folders->filePath(index)
                                       : QDir::fromNativeSeparators(UiForm->DriveList->currentText());
  return QDir::toNativeSeparators(path);
}

QString TfrmSelDir::Filter() const { return UiForm->cbFilterType->currentText(); }
bool TfrmSelDir::IncludeSubfolders() const { return UiForm->cbInSubDir->isChecked(); }
QComboBox* TfrmSelDir::DriveList() const { return UiForm->DriveList; }
QTreeView* TfrmSelDir::TreeViewMain() const { return UiForm->TreeViewMain; }
QComboBox* TfrmSelDir::cbFilterType() const { return UiForm->cbFilterType; }
QCheckBox* TfrmSelDir::cbInSubDir() const { return UiForm->cbInSubDir; }
