// The Create-a-Mod form as a real modal window over a stand-in picker window, driven from the
// test's thread with real messages.
#include "Create/CreateModForm.h"

#include "Controls/LauncherDrawing.h"
#include "LauncherPaths.h"
#include "LauncherState.h"
#include "LauncherTestSupport.h"
#include "LauncherUiLanguage.h"
#include "PickerHarness.h"
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace
{
// Runs RunCreateForm on a thread of its own, over a plain top-level window standing in for the
// picker, and waits until the form is shown or has ended.
class FormHost
{
public:
    explicit FormHost(UINT dpi)
    {
        // The hook is a plain function without a context argument, so it finds its host through
        // this static. It must be set before the thread starts, and two hosts cannot be alive at
        // once.
        current = this;
        SetCreateFormShownHookForTests(&Shown);
        thread = std::thread([this, dpi] {
            state.dpi = dpi;
            // Created on this thread because a window's messages are handled by the thread that
            // made it, and the form's modal loop runs here too.
            state.pickerWindow = CreateWindowExW(0, L"STATIC", L"Picker", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1024, 700, nullptr, nullptr,
                                                 nullptr, nullptr);
            state.bodyFont = CreateFontW(-ScaleForDpi(15, dpi), 0, 0, 0, 400, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                         CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI");
            form.state = &state;
            form.title = L"New Mod";
            const bool result = RunCreateForm(form);
            // Read while the picker window still exists. It is destroyed on this same thread, as
            // DestroyWindow requires of the thread that created the window.
            pickerEnabledAfter = IsWindowEnabled(state.pickerWindow) != FALSE;
            DestroyWindow(state.pickerWindow);
            DeleteObject(state.bodyFont);
            {
                // Taking the lock after pickerEnabledAfter is written means that a test which has
                // seen ended also sees that value.
                const std::lock_guard<std::mutex> guard(lock);
                accepted = result;
                ended = true;
            }
            changed.notify_all();
        });
        std::unique_lock<std::mutex> guard(lock);
        // Waiting for ended as well keeps a form that fails to open from using up the whole time
        // limit. In that case, or on a timeout, shown stays false and the tests stop at their
        // first assertion.
        changed.wait_for(guard, std::chrono::milliseconds(HelperStateLimitMs), [this] { return shown || ended; });
    }
    ~FormHost()
    {
        // A test that leaves early has the form still open. Closing it ends the modal loop;
        // without that the join below would wait forever.
        if (!Ended())
        {
            PostMessageW(form.window, WM_CLOSE, 0, 0);
        }
        thread.join();
        // Removed after the join, because until then the form's thread may still call the hook and
        // use current.
        SetCreateFormShownHookForTests(nullptr);
        current = nullptr;
    }

    HWND Item(int id) const { return GetDlgItem(form.window, id); }
    // Sends the click notification straight to the form. It arrives even when the button is
    // disabled, which lets a test check that the form itself refuses. The call returns after the
    // form's thread has handled it.
    void Command(int id) const { SendMessageW(form.window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id))); }
    void SetText(int id, const std::wstring& text) const { SendMessageW(Item(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())); }
    std::wstring Text(int id) const
    {
        // The count passed includes the terminating null, so at most 511 characters are returned.
        wchar_t text[512] = {};
        SendMessageW(Item(id), WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
        return text;
    }
    bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
    bool Ended()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return ended;
    }
    // Waits until the form's loop has ended; returns whether the author accepted.
    bool Result()
    {
        // False stands for a cancelled form and also for one that did not end within the limit.
        std::unique_lock<std::mutex> guard(lock);
        changed.wait_for(guard, std::chrono::milliseconds(HelperStateLimitMs), [this] { return ended; });
        return ended && accepted;
    }

    // The form's thread works on state and form while it runs. The tests touch them after shown is
    // set, and mostly between messages that the form has finished handling.
    LauncherState state;
    CreateModForm form;
    bool shown = false;
    bool pickerEnabledAfter = false;

private:
    // Runs on the form's thread. The lock is released before the notification so that the waiting
    // constructor can take it at once.
    static void Shown(CreateModForm&)
    {
        {
            const std::lock_guard<std::mutex> guard(current->lock);
            current->shown = true;
        }
        current->changed.notify_all();
    }

    static inline FormHost* current = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false;
    bool accepted = false;
    std::thread thread;
};

class CreateModFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetUiLanguageFromCulture(L"en");
        // Replaces the file dialogs. Answers are handed out in order, and an empty path is
        // returned when none is left. A test sets its answers before it triggers a dialog, since
        // the handler is called while the form handles the click.
        SetFileDialogHandlerForTests([this](const FileDialogRequest& request) {
            dialogTitles.push_back(request.title);
            std::wstring answer;
            if (!dialogAnswers.empty())
            {
                answer = dialogAnswers.front();
                dialogAnswers.erase(dialogAnswers.begin());
            }
            return answer;
        });
    }
    void TearDown() override { SetFileDialogHandlerForTests(nullptr); }

    // A file of exactly this size: the PNG followed by zero bytes, which decoders do not read.
    static void PadTo(const std::wstring& path, std::size_t size)
    {
        std::string bytes = ReadWholeFile(path);
        // Guards the resize below, which would cut the image off if the file were already larger
        // than the size wanted.
        ASSERT_LE(bytes.size(), size);
        bytes.resize(size, '\0');
        ASSERT_TRUE(WriteFileBytes(path, bytes));
    }

    GdiplusSession gdiplus;
    TempTree tree;
    std::vector<std::wstring> dialogAnswers;
    std::vector<std::wstring> dialogTitles;
};

TEST_F(CreateModFormTest, CreateNeedsANameAndAnAuthorAndGivesTheToolCommand)
{
    FormHost host(96);
    ASSERT_TRUE(host.shown);
    EXPECT_FALSE(host.Enabled(CreateFormIds::Create));
    EXPECT_FALSE(host.Enabled(CreateFormIds::RemoveCover));
    EXPECT_FALSE(IsWindowEnabled(host.state.pickerWindow)) << "the picker waits while the form is open";
    EXPECT_EQ(SendMessageW(host.Item(CreateFormIds::NameEdit), EM_GETLIMITTEXT, 0, 0), 100);
    EXPECT_EQ(SendMessageW(host.Item(CreateFormIds::AuthorEdit), EM_GETLIMITTEXT, 0, 0), 100);
    EXPECT_GT(SendMessageW(host.Item(CreateFormIds::OutputEdit), EM_GETLIMITTEXT, 0, 0), 100);

    // Blanks and a tab do not count as a name, so Create stays disabled although the field is not
    // empty.
    host.SetText(CreateFormIds::NameEdit, L" \t ");
    host.SetText(CreateFormIds::AuthorEdit, L"Ada");
    EXPECT_FALSE(host.Enabled(CreateFormIds::Create)) << "a name of blanks only";
    // The click reaches the form in spite of the disabled button, and the form must stay open.
    host.Command(CreateFormIds::Create);
    EXPECT_FALSE(host.Ended());
    host.SetText(CreateFormIds::NameEdit, L"");
    // The characters are typed one by one because an edit control applies its text limit to typing
    // and not to WM_SETTEXT.
    for (int i = 0; i < 150; ++i)
    {
        SendMessageW(host.Item(CreateFormIds::NameEdit), WM_CHAR, L'n', 0);
    }
    EXPECT_EQ(host.Text(CreateFormIds::NameEdit).size(), 100u) << "typing stops at 100 characters";
    // The outer blanks must be trimmed from the value, while the quotation marks stay and are
    // escaped later on the command line.
    host.SetText(CreateFormIds::NameEdit, L"  My \"Mod\"  ");
    EXPECT_TRUE(host.Enabled(CreateFormIds::Create));

    // Enter on Choose… opens the save dialog; its answer lands in the save location.
    const std::wstring output = tree.Path(L"Out put\\New.umod");
    dialogAnswers = {output};
    // Posted and not sent: a sent message would go directly to the button and bypass the loop that
    // gives Enter its meaning.
    PostMessageW(host.Item(CreateFormIds::ChooseOutput), WM_KEYDOWN, VK_RETURN, 0);
    // Enter in the name field submits the form; both keys go through the form's own loop in order.
    PostMessageW(host.Item(CreateFormIds::NameEdit), WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(host.Result());
    ASSERT_EQ(dialogTitles.size(), 1u);
    EXPECT_EQ(dialogTitles[0], L"Save Mod source");
    EXPECT_TRUE(host.pickerEnabledAfter);
    EXPECT_EQ(host.form.values[CreateFormFields::Name], L"My \"Mod\"");
    EXPECT_EQ(host.form.values[CreateFormFields::Author], L"Ada");
    EXPECT_EQ(host.form.values[CreateFormFields::Output], output);

    const std::wstring target = BuildToolTargetArgs(L"C:\\G\\Game.qvsdk", L"");
    EXPECT_EQ(RunCreateCommand(host.form, L"C:\\G\\Game.qvsdk", L"", L"C:\\Editor"),
              L"create" + target + L" --editor-root \"C:\\Editor\" --name \"My \\\"Mod\\\"\" --author-name \"Ada\" --output-file " +
                  QuoteArgument(output));
    // The loop has ended, so the form can be changed from this thread. An empty output leaves out
    // --output-file, a cover adds --cover before the name, and translation changes the verb to
    // "translations create".
    host.form.translation = true;
    host.form.values[CreateFormFields::Output].clear();
    host.form.values[CreateFormFields::Cover] = L"C:\\c.png";
    EXPECT_EQ(RunCreateCommand(host.form, L"C:\\G\\Game.qvsdk", L"", L"C:\\Editor"),
              L"translations create" + target + L" --editor-root \"C:\\Editor\" --cover \"C:\\c.png\" --name \"My \\\"Mod\\\"\" --author-name \"Ada\"");
}

TEST_F(CreateModFormTest, EscapeCancelsAndTheTypeChoosesTheVerb)
{
    FormHost host(96);
    ASSERT_TRUE(host.shown);
    // CB_SETCURSEL does not notify the parent window, so the CBN_SELCHANGE that a user's choice
    // would cause is sent by hand.
    SendMessageW(host.Item(CreateFormIds::Type), CB_SETCURSEL, 1, 0);
    SendMessageW(host.form.window, WM_COMMAND, MAKEWPARAM(CreateFormIds::Type, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(host.Item(CreateFormIds::Type)));
    EXPECT_TRUE(host.form.translation);
    host.SetText(CreateFormIds::NameEdit, L"Name");
    host.SetText(CreateFormIds::AuthorEdit, L"Author");
    PostMessageW(host.Item(CreateFormIds::AuthorEdit), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(host.Result());
    EXPECT_TRUE(host.form.values[CreateFormFields::Name].empty()) << "nothing is taken from a cancelled form";
}

TEST_F(CreateModFormTest, CoversArePngUpTo2MiBAnd2048Square)
{
    // A single colour compresses well, which leaves room to pad the file to 2 * 1024 * 1024 =
    // 2097152 bytes. Side and size are then both exactly at their limits.
    const std::wstring largest = tree.Path(L"largest.png");
    WritePng(largest, 2048, 2048, RGB(10, 200, 30));
    PadTo(largest, 2097152);
    const std::wstring oneByteMore = tree.Path(L"one byte more.png");
    // The copy differs from the accepted file by one zero byte, so its size alone can be the
    // reason for the refusal.
    ASSERT_TRUE(CopyFileW(largest.c_str(), oneByteMore.c_str(), FALSE));
    PadTo(oneByteMore, 2097153);
    // One side is a single pixel over the limit and the other is small, so that each side is shown
    // to be checked by itself.
    const std::wstring wide = tree.Path(L"wide.png");
    WritePng(wide, 2049, 10, RGB(1, 2, 3));
    const std::wstring tall = tree.Path(L"tall.png");
    WritePng(tall, 10, 2049, RGB(1, 2, 3));
    // The content decides and not the extension.
    const std::wstring jpeg = tree.Path(L"photo.png");
    WriteJpeg(jpeg, 32, 32);
    const struct
    {
        const char* name;
        std::wstring path;
        bool accepted;
    } cases[] = {
        {"2048 x 2048 of exactly 2 MiB", largest, true},
        {"one byte more", oneByteMore, false},
        {"2049 wide", wide, false},
        {"2049 tall", tall, false},
        {"a JPEG named .png", jpeg, false},
        {"missing", tree.Path(L"missing.png"), false},
    };
    for (const auto& testCase : cases)
    {
        EXPECT_EQ(IsAcceptableCover(testCase.path), testCase.accepted) << testCase.name;
    }
}

TEST_F(CreateModFormTest, ARefusedCoverShowsItsErrorAndRemovingOmitsTheCover)
{
    const std::wstring good = tree.Path(L"good.png");
    WritePng(good, 300, 200, RGB(10, 200, 30));
    const std::wstring jpeg = tree.Path(L"photo.png");
    WriteJpeg(jpeg, 32, 32);
    for (const UINT dpi : {96u, 144u, 192u})
    {
        FormHost host(dpi);
        ASSERT_TRUE(host.shown) << dpi;
        const auto s = [dpi](int length) { return ScaleForDpi(length, dpi); };
        // Where the hint or the refusal is drawn, given in pixels at 96 dpi and scaled like the
        // form. Counting pixels of each text's colour inside it tells which of the two is on
        // screen.
        const RECT hint{s(456), s(370), s(688), s(410)};
        const COLORREF error = RGB(244, 137, 129);
        {
            const WindowCapture capture(host.form.window);
            EXPECT_EQ(capture.Count(hint, error), 0) << dpi;
            EXPECT_GT(capture.Count(hint, RGB(148, 177, 193)), 0) << "the hint at " << dpi;
        }
        // The first choice is made by clicking the cover box, the later ones with the button; both
        // open the same dialog.
        dialogAnswers = {jpeg};
        host.Command(CreateFormIds::CoverBox);
        EXPECT_EQ(host.form.coverError, CreateFormTexts::CoverRefusedEnglish) << dpi;
        // Nothing was accepted, so the button still offers to choose an image, not to change one.
        EXPECT_EQ(host.Text(CreateFormIds::ChooseCover), L"Choose image\u2026");
        EXPECT_FALSE(host.Enabled(CreateFormIds::RemoveCover));
        {
            const WindowCapture capture(host.form.window);
            EXPECT_GT(capture.Count(hint, error), 0) << "the refusal in the error colour at " << dpi;
            // The picture is saved only when something has failed, to show what was drawn.
            if (HasFailure())
            {
                capture.SavePng(L"CreateModForm-cover-error-" + std::to_wstring(dpi));
            }
        }

        dialogAnswers = {good};
        host.Command(CreateFormIds::ChooseCover);
        EXPECT_TRUE(host.form.coverError.empty());
        EXPECT_EQ(host.form.values[CreateFormFields::Cover], good);
        ASSERT_NE(host.form.coverThumbnail, nullptr);
        EXPECT_EQ(host.Text(CreateFormIds::ChooseCover), L"Change image\u2026");
        EXPECT_TRUE(host.Enabled(CreateFormIds::RemoveCover));
        // A refusal after an accepted cover keeps that cover.
        dialogAnswers = {jpeg};
        host.Command(CreateFormIds::ChooseCover);
        EXPECT_EQ(host.form.values[CreateFormFields::Cover], good);
        EXPECT_NE(host.form.coverThumbnail, nullptr);
        // Removing clears the accepted cover together with the error left by the refusal just
        // before, and the command then has no --cover.
        host.Command(CreateFormIds::RemoveCover);
        EXPECT_TRUE(host.form.values[CreateFormFields::Cover].empty());
        EXPECT_TRUE(host.form.coverError.empty());
        EXPECT_FALSE(host.Enabled(CreateFormIds::RemoveCover));
        EXPECT_EQ(RunCreateCommand(host.form, L"S", L"", L"E").find(L"--cover"), std::wstring::npos);
    }
}
} // namespace
