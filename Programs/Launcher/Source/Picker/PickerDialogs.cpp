/*
 * Shows the shell's open, save and folder dialogs and returns the chosen path. The two exported
 * choosers fill a FileDialogRequest, and one internal function hands it to an installed handler
 * or, without one, to the COM dialog. There, cancelling and a COM failure both give an empty
 * string, so callers have one case to test.
 */
#include "Picker/PickerDialogs.h"

#include "LauncherSeams.h"

#include <shobjidl.h>

namespace
{
template <typename T>
void Release(T*& object)
{
    if (object != nullptr)
    {
        object->Release();
        object = nullptr;
    }
}

std::wstring ShowShellDialog(HWND owner, const FileDialogRequest& request)
{
    // S_FALSE, for a thread already initialised this way, counts as success and still needs the
    // CoUninitialize below; a failure must not be paired with one.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)))
    {
        return {};
    }
    std::wstring chosen;
    IFileDialog* dialog = nullptr;
    const CLSID& kind = request.save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog;
    if (SUCCEEDED(CoCreateInstance(kind, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog))))
    {
        FILEOPENDIALOGOPTIONS options = 0;
        dialog->GetOptions(&options);
        if (request.pickFolder)
        {
            options |= FOS_PICKFOLDERS;
        }
        else
        {
            options |= request.save ? FOS_OVERWRITEPROMPT : FOS_FILEMUSTEXIST;
        }
        // FOS_FORCEFILESYSTEM limits the choice to items with a file system path, which
        // SIGDN_FILESYSPATH needs later.
        dialog->SetOptions(options | FOS_FORCEFILESYSTEM);
        dialog->SetTitle(request.title.c_str());
        if (!request.pickFolder)
        {
            const COMDLG_FILTERSPEC filter{request.filterName.c_str(), request.pattern.c_str()};
            dialog->SetFileTypes(1, &filter);
            dialog->SetDefaultExtension(request.defaultExtension.c_str());
            if (!request.initialName.empty())
            {
                dialog->SetFileName(request.initialName.c_str());
            }
        }
        IShellItem* item = nullptr;
        PWSTR path = nullptr;
        if (SUCCEEDED(dialog->Show(owner)) && SUCCEEDED(dialog->GetResult(&item)) &&
            SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)))
        {
            chosen = path;
            // GetDisplayName allocates the path, so it is copied first and then freed here.
            CoTaskMemFree(path);
        }
        Release(item);
        Release(dialog);
    }
    // Comes after both releases, since no interface may be used once the apartment is closed.
    CoUninitialize();
    return chosen;
}

std::wstring Show(HWND owner, const FileDialogRequest& request)
{
    if (const FileDialogHandler& handler = GetFileDialogHandler())
    {
        return handler(request);
    }
    return ShowShellDialog(owner, request);
}
} // namespace

std::wstring ShowFileDialog(HWND owner, const std::wstring& title, const std::wstring& filterName, const std::wstring& pattern,
                            const std::wstring& defaultExtension, bool save, const std::wstring& initialName)
{
    FileDialogRequest request;
    request.title = title;
    request.filterName = filterName;
    request.pattern = pattern;
    request.defaultExtension = defaultExtension;
    request.initialName = initialName;
    request.save = save;
    return Show(owner, request);
}

std::wstring ChoosePackagedGameDirectory(HWND owner)
{
    FileDialogRequest request;
    request.title = PackagedGameDialogTitle;
    request.pickFolder = true;
    return Show(owner, request);
}

std::wstring TrimWhitespace(const std::wstring& text)
{
    const wchar_t* blanks = L" \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::wstring::npos)
    {
        return {};
    }
    // For L"  a b " first is 2 and the last non-blank is 4, so substr(2, 3) gives L"a b".
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}
