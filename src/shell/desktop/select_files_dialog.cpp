/*
 * Lists one folder at a time from a QFileSystemModel in a flat, sorted view, so several files and
 * folders can be picked together, or a single folder in Folder mode. SetFolder re-roots the model
 * and the view and clears the selection and the name field. Selection changes copy the chosen
 * names into the name field. Activation, Enter in the name field, Backspace and the up button
 * either move to another folder or finish. accept() turns the selection and the typed name into
 * chosen_ before the dialog closes.
 */
#include "shell/desktop/select_files_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace zym::shell {

CSelectFilesDialog::CSelectFilesDialog(const QString& startFolder, const QString& title,
                                       const QString& okText, QWidget* parent, Mode mode)
    : QDialog(parent), mode_(mode), model_(new QFileSystemModel(this)), view_(new QTreeView(this)),
      name_(new QLineEdit(this))
{
    setWindowTitle(title);
    setObjectName(mode == Mode::Folder ? QStringLiteral("saveFolderDialog")
                                       : QStringLiteral("selectFilesDialog"));
    // Folder mode hides files; AllDirs keeps folders listed whatever name filter applies, and
    // NoDotAndDotDot drops the "." and ".." entries.
    model_->setFilter(mode == Mode::Folder ? QDir::AllDirs | QDir::NoDotAndDotDot
                                           : QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs);
    model_->setReadOnly(true);
    model_->setRootPath(QStringLiteral("/"));

    view_->setModel(model_);
    // No expand arrows and no expanding: the view shows one folder flat, and entering a folder
    // always goes through SetFolder.
    view_->setRootIsDecorated(false);
    view_->setItemsExpandable(false);
    view_->setSelectionMode(mode == Mode::Folder ? QAbstractItemView::SingleSelection
                                                 : QAbstractItemView::ExtendedSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSortingEnabled(true);
    view_->sortByColumn(0, Qt::AscendingOrder); // folders first, then by name
    view_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Lets eventFilter see the view's key presses before the view handles them, for Backspace.
    view_->installEventFilter(this);
    connect(view_, &QTreeView::activated, this, &CSelectFilesDialog::OnActivated);
    // The selection model exists only once setModel has run above, so this connection must come
    // after it.
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CSelectFilesDialog::OnSelectionChanged);

    auto* up = new QToolButton(this);
    up->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    up->setAutoRaise(true);
    // Goes to the parent of folder_, e.g. "/home/a" to "/home"; at the root the parent is the root
    // itself.
    connect(up, &QToolButton::clicked, this, [this] { SetFolder(QFileInfo(folder_).absolutePath()); });
    auto* location = new QLineEdit(this);
    location->setReadOnly(true);
    // Shows the model's root path; it never takes focus, so Tab and Enter stay with the view and
    // the name field.
    location->setFocusPolicy(Qt::NoFocus);

    // Neither button takes Enter by itself: Enter belongs to the view (open a folder) and to the
    // name field (its own rule). A button box would make OK the default button when shown.
    ok_ = new QPushButton(okText, this);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    for (QPushButton* push : {ok_, cancel}) {
        push->setAutoDefault(false);
        push->setDefault(false);
    }
    connect(ok_, &QPushButton::clicked, this, &CSelectFilesDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &CSelectFilesDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    connect(name_, &QLineEdit::returnPressed, this, &CSelectFilesDialog::OnNameEntered);

    auto* top = new QHBoxLayout;
    top->addWidget(up);
    top->addWidget(location, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(view_, 1);
    layout->addWidget(name_);
    layout->addLayout(buttons);
    resize(640, 420);

    // Connected before the first SetFolder, so the change of root path that it makes reaches the
    // field.
    connect(model_, &QFileSystemModel::rootPathChanged, location,
            [location](const QString& path) { location->setText(path); });
    const QFileInfo start(startFolder);
    // A missing start folder, or one that is not a folder, opens the home folder; a path to a file
    // does not open the file's folder.
    SetFolder(!startFolder.isEmpty() && start.isDir() ? start.absoluteFilePath() : QDir::homePath());
    view_->setFocus();
}

void CSelectFilesDialog::SetFolder(const QString& folder)
{
    const QFileInfo info(folder);
    // Anything that is not an existing folder leaves the dialog as it was, so callers may pass
    // unchecked paths.
    if (!info.isDir())
        return;
    // cleanPath turns e.g. "/home/a/../b/" into "/home/b", so FullPath joins onto a normalised
    // folder.
    folder_ = QDir::cleanPath(info.absoluteFilePath());
    // setRootPath returns the index of the new root, and making it the view's root shows only that
    // folder's entries.
    view_->setRootIndex(model_->setRootPath(folder_));
    view_->selectionModel()->clearSelection();
    // OnSelectionChanged leaves the field alone when nothing is selected, so a stale name must be
    // cleared here or accept could take it in the new folder.
    name_->clear();
}

QStringList CSelectFilesDialog::Names() const
{
    QStringList names;
    const QModelIndex root = view_->rootIndex();
    // rowCount counts only entries the model has fetched, and the model fills a folder
    // asynchronously, so right after SetFolder this may be short or empty.
    for (int row = 0; row < model_->rowCount(root); ++row)
        names.push_back(model_->fileName(model_->index(row, 0, root)));
    return names;
}

bool CSelectFilesDialog::SelectNames(const QStringList& names)
{
    QItemSelectionModel* selection = view_->selectionModel();
    selection->clearSelection();
    const QModelIndex root = view_->rootIndex();
    int found = 0;
    for (int row = 0; row < model_->rowCount(root); ++row) {
        const QModelIndex index = model_->index(row, 0, root);
        // Exact file-name match; every row whose name is listed is selected, even when other names
        // are missing.
        if (names.contains(model_->fileName(index))) {
            selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            // NoUpdate moves the current item to the latest match without touching the selection.
            selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            ++found;
        }
    }
    // A duplicated or absent name makes this false: {"a","a"} against one row "a" finds 1 of 2.
    return found == names.size();
}

QStringList CSelectFilesDialog::SelectedInViewOrder() const
{
    QStringList paths;
    const QItemSelectionModel* selection = view_->selectionModel();
    const QModelIndex root = view_->rootIndex();
    for (int row = 0; row < model_->rowCount(root); ++row) {
        const QModelIndex index = model_->index(row, 0, root);
        // Walking the rows instead of reading the selected indexes yields the view's sorted order,
        // not the order of clicking.
        if (selection->isSelected(index))
            paths.push_back(model_->filePath(index));
    }
    return paths;
}

QString CSelectFilesDialog::FullPath(const QString& typed) const
{
    // An absolute typed path ignores the shown folder.
    if (QDir::isAbsolutePath(typed))
        return QDir::cleanPath(typed);
    // The slash is added only when folder_ lacks one, as at the root: "/" + "x" gives "/x",
    // "/home" + "x" gives "/home/x"; "../b" is then resolved by cleanPath.
    return QDir::cleanPath(folder_ + (folder_.endsWith('/') ? "" : "/") + typed);
}

void CSelectFilesDialog::accept()
{
    if (mode_ == Mode::Folder) {
        const QString typed = name_->text().trimmed();
        const QStringList selected = SelectedInViewOrder();
        // Folder mode always yields exactly one path: an existing typed folder, else the first
        // selected row, else the shown folder itself.
        if (!typed.isEmpty() && QFileInfo(FullPath(typed)).isDir())
            chosen_ = QStringList{FullPath(typed)};
        else if (!selected.isEmpty())
            chosen_ = QStringList{selected.front()};
        else
            chosen_ = QStringList{folder_};
        QDialog::accept();
        return;
    }
    chosen_ = SelectedInViewOrder();
    // A typed name (the field shows quoted names while several items are selected) counts when
    // it names an existing item other than the selected ones.
    const QString typed = name_->text().trimmed();
    if (!typed.isEmpty() && !typed.contains('"')) {
        const QString full = FullPath(typed);
        bool selected = false;
        // Case is ignored, so typing "A.txt" while "a.txt" is selected keeps the selection.
        for (const QString& path : chosen_)
            selected = selected || path.toLower() == full.toLower();
        // Only an existing path replaces the selection; otherwise chosen_ stays the selection,
        // which may be empty.
        if (QFileInfo::exists(full) && !selected)
            chosen_ = QStringList{full};
    }
    QDialog::accept();
}

void CSelectFilesDialog::OnActivated(const QModelIndex& index)
{
    const QString path = model_->filePath(index);
    // Activating a folder enters it; activating a file finishes with the current selection.
    if (QFileInfo(path).isDir()) {
        SetFolder(path);
        return;
    }
    accept();
}

void CSelectFilesDialog::OnSelectionChanged()
{
    QStringList names;
    for (const QString& path : SelectedInViewOrder())
        names.push_back(QFileInfo(path).fileName());
    if (names.size() == 1)
        name_->setText(names.front());
    else if (names.size() > 1)
        name_->setText('"' + names.join(QStringLiteral("\" \"")) + '"');
}

void CSelectFilesDialog::OnNameEntered()
{
    // A typed folder is opened, as in a file manager's location field; only the OK button takes
    // a folder (Enter would otherwise queue a whole tree without asking).
    const QString typed = name_->text().trimmed();
    // Quoted text from a multiple selection is never taken as a folder path.
    if (!typed.isEmpty() && !typed.contains('"') && QFileInfo(FullPath(typed)).isDir()) {
        SetFolder(FullPath(typed));
        // Focus goes back to the view, so arrows and Enter work in the new folder.
        view_->setFocus();
        return;
    }
    accept();
}

bool CSelectFilesDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Only the view is filtered, so Backspace in the name field still edits text; here it goes
        // up a folder and the key is consumed.
        if (key == Qt::Key_Backspace) {
            SetFolder(QFileInfo(folder_).absolutePath());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace zym::shell
