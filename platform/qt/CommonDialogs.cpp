// The file-open and printer dialogs, printer device contexts and documents of
// platform/CommonDialogs.h on Qt.
#include "platform/CommonDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <cstdlib>
#include <cstring>

#include "platform/LastError.h"
#include "platform/qt/Hooks.h"
#include "platform/qt/MessageLoop.h"
#include "platform/qt/QtDc.h"
#include "platform/qt/QtSupport.h"
#include "platform/qt/QtWindow.h"

namespace plat {

namespace {

// Without a window behind the handle the dialog simply has no parent.
QWidget* OwnerWidget(HWND owner) {
  qt::QtWindow* window = qt::QtWindow::From(owner);
  return window ? window->Outer() : nullptr;
}

// "BIN Files\0*.bin\0\0" becomes "BIN Files (*.bin)".
QStringList Filters(const char* pairs) {
  QStringList filters;
  // An empty name ends the list, as does a null pointer at the start. A name followed by an empty
  // pattern is dropped together with whatever comes after it.
  while (pairs && *pairs) {
    const char* name = pairs;
    const char* pattern = name + std::strlen(name) + 1;
    if (!*pattern) break;
    // Qt separates patterns by spaces, so "*.bin;*.dat" becomes "(*.bin *.dat)".
    filters << QStringLiteral("%1 (%2)").arg(qt::FromText(name),
                                             qt::FromText(pattern).replace(';', ' '));
    pairs = pattern + std::strlen(pattern) + 1;
  }
  return filters;
}

// Runs a Qt dialog in the layer's modal loop, so that timers keep ticking meanwhile.
bool RunDialog(QDialog& dialog) {
  bool finished = false;
  QObject::connect(&dialog, &QDialog::finished, [&finished] { finished = true; });
  // Qt applies a changed modality only when a window is next shown, so this must come before
  // show().
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.show();
  // The loop asks the predicate whether to end; the finished signal sets the flag for acceptance
  // and cancelling alike, and result() then tells the two apart.
  qt::RunLoop(
      -1, [&finished] { return finished; }, true);
  return dialog.result() == QDialog::Accepted;
}

// Gives the chosen path back in the caller's buffer, with the offsets of its file name and
// extension. On failure the request is left as it was.
BOOL CopyChosenPath(OPENFILENAMEA* request, const QString& path) {
  const QByteArray bytes = qt::ToText(path);
  // The terminating NUL needs a place too: with nMaxFile 260 a path of 259 bytes fits and one of
  // 260 is refused.
  if (!request->lpstrFile || static_cast<DWORD>(bytes.size()) >= request->nMaxFile) return FALSE;
  std::memcpy(request->lpstrFile, bytes.constData(), static_cast<size_t>(bytes.size()) + 1);
  const qsizetype slash = bytes.lastIndexOf('/');
  const qsizetype dot = bytes.lastIndexOf('.');
  // Both offsets count bytes of the converted text. "/tmp/a.bin" has its last slash at 4 and its
  // dot at 6, giving 5 and 7. A dot before the last slash belongs to a directory, so the extension
  // offset then points at the closing NUL.
  request->nFileOffset = static_cast<WORD>(slash + 1);
  request->nFileExtension = static_cast<WORD>(dot > slash ? dot + 1 : bytes.size());
  return TRUE;
}

// The two blocks a printer choice comes with: our own layouts, allocated with malloc so that
// GlobalFree releases them.
struct DevNamesBlock {
  char printer[256];
};
struct DevModeBlock {
  char printer[256];
  int resolution;
  int pageWidth, pageHeight;  // device pixels of the printable area
};

// Takes the printer over. With PD_RETURNDC it lives on in the new device context; otherwise it is
// destroyed on return and only the two blocks describe the choice.
void FillRecord(PRINTDLGA* request, std::unique_ptr<QPrinter> printer) {
  auto* names = static_cast<DevNamesBlock*>(std::calloc(1, sizeof(DevNamesBlock)));
  auto* mode = static_cast<DevModeBlock*>(std::calloc(1, sizeof(DevModeBlock)));
  // At most 255 bytes are copied into the zeroed 256, so both names stay terminated.
  const QByteArray name = qt::ToText(printer->printerName()).left(255);
  std::memcpy(names->printer, name.constData(), static_cast<size_t>(name.size()));
  std::memcpy(mode->printer, name.constData(), static_cast<size_t>(name.size()));
  mode->resolution = printer->resolution();
  mode->pageWidth = printer->width();
  mode->pageHeight = printer->height();
  request->hDevNames = names;
  request->hDevMode = mode;
  request->hDC = nullptr;
  if (request->Flags & PD_RETURNDC) {
    // Device pixels for each pixel at 96 dpi: a 600 dpi printer gives 6.25. It has to be read
    // before the printer is moved into the surface.
    const double scale = printer->resolution() / 96.0;
    request->hDC = new qt::QtDc(std::make_shared<qt::Surface>(std::move(printer)), scale, nullptr);
  }
}

// The shared handle check of the document and page calls below: a handle that isn't one of these
// device contexts sets the last error, and the caller returns -1.
qt::QtDc* PrinterDc(HDC dc) {
  qt::QtDc* qtDc = qt::QtDc::From(dc);
  if (!qtDc) SetLastError(ERROR_INVALID_HANDLE);
  return qtDc;
}

}  // namespace

// An installed hook answers in place of the dialog, before an application object is asked for.
// Cancelling and a path too long for the buffer both give FALSE.
BOOL GetOpenFileNameA(OPENFILENAMEA* request) {
  if (!request) return FALSE;
  if (qt::TheHooks().fileOpen) return qt::TheHooks().fileOpen(*request);
  qt::EnsureApp();
  QFileDialog dialog(
      OwnerWidget(request->hwndOwner),
      request->lpstrTitle ? qt::FromText(request->lpstrTitle) : QStringLiteral("Open"),
      request->lpstrInitialDir ? qt::FromText(request->lpstrInitialDir) : QStringLiteral("."));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(request->Flags & OFN_FILEMUSTEXIST ? QFileDialog::ExistingFile
                                                        : QFileDialog::AnyFile);
  const QStringList filters = Filters(request->lpstrFilter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // nFilterIndex counts from 1, so 2 selects filters[1]. Zero and numbers past the list leave
    // Qt's own choice.
    const int index = static_cast<int>(request->nFilterIndex) - 1;
    if (index >= 0 && index < filters.size()) dialog.selectNameFilter(filters[index]);
  }
  if (request->lpstrDefExt) dialog.setDefaultSuffix(qt::FromText(request->lpstrDefExt));
  if (!RunDialog(dialog) || dialog.selectedFiles().isEmpty()) return FALSE;
  return CopyChosenPath(request, QFileInfo(dialog.selectedFiles().front()).absoluteFilePath());
}

BOOL GetSaveFileNameA(OPENFILENAMEA* request) {
  if (!request) return FALSE;
  if (qt::TheHooks().fileSave) return qt::TheHooks().fileSave(*request);
  qt::EnsureApp();
  QFileDialog dialog(OwnerWidget(request->hwndOwner), request->lpstrTitle
                                                          ? qt::FromText(request->lpstrTitle)
                                                          : QStringLiteral("Save As"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Qt asks before overwriting unless told not to, so the request's flag is passed on inverted.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !(request->Flags & OFN_OVERWRITEPROMPT));
  const QStringList filters = Filters(request->lpstrFilter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (request->lpstrDefExt) dialog.setDefaultSuffix(qt::FromText(request->lpstrDefExt));
  // The buffer is input as well as output: the text in it is the proposed name, so it must be
  // terminated on entry, and the chosen path later replaces it.
  if (request->lpstrFile && *request->lpstrFile)
    dialog.selectFile(qt::FromText(request->lpstrFile));
  if (!RunDialog(dialog) || dialog.selectedFiles().isEmpty()) return FALSE;
  return CopyChosenPath(request, QFileInfo(dialog.selectedFiles().front()).absoluteFilePath());
}

BOOL PrintDlgA(PRINTDLGA* request) {
  if (!request) return FALSE;
  if (qt::TheHooks().printDlg) return qt::TheHooks().printDlg(*request);
  qt::EnsureApp();
  // The default printer is reported without showing a dialog; with none set up the call fails.
  if (request->Flags & PD_RETURNDEFAULT) {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) return FALSE;
    FillRecord(request, std::make_unique<QPrinter>(info, QPrinter::HighResolution));
    return TRUE;
  }
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  QPrintDialog dialog(printer.get(), OwnerWidget(request->hwndOwner));
  // The dialog writes its settings into the printer it was given, so the record is filled only
  // after acceptance. Cancelling leaves the request unchanged.
  if (!RunDialog(dialog)) return FALSE;
  FillRecord(request, std::move(printer));
  return TRUE;
}

// Makes a device context that prints into a PDF file. It is allocated here and handed to the
// caller.
HDC CreatePdfPrinterDC(const char* pdfPath) {
  if (!pdfPath) return nullptr;
  qt::EnsureApp();
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(qt::FromText(pdfPath));
  // At 600 dpi the 8.5 inch sheet is 5100 pixels wide, and each 18 point margin takes 150 of them.
  printer->setResolution(600);
  // Letter with a quarter inch left and right, as a laser printer's printable area:
  // 4800 x 6600 device pixels at 600 dpi.
  printer->setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                     QMarginsF(18, 0, 18, 0), QPageLayout::Point));
  return new qt::QtDc(std::make_shared<qt::Surface>(std::move(printer)), 600 / 96.0, nullptr);
}

// The usual order is StartDocA, then StartPage and EndPage around each page, then EndDoc, all on
// the same device context. Without info the document gets no name.
int StartDocA(HDC printer, const DOCINFOA* info) {
  qt::QtDc* dc = PrinterDc(printer);
  return dc ? dc->StartDoc(info ? info->lpszDocName : nullptr) : -1;
}

int StartPage(HDC printer) {
  qt::QtDc* dc = PrinterDc(printer);
  return dc ? dc->StartPage() : -1;
}

int EndPage(HDC printer) {
  qt::QtDc* dc = PrinterDc(printer);
  return dc ? dc->EndPage() : -1;
}

int EndDoc(HDC printer) {
  qt::QtDc* dc = PrinterDc(printer);
  return dc ? dc->EndDoc() : -1;
}

}  // namespace plat
