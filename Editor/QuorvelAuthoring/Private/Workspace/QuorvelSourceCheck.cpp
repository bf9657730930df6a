/*
 * Reads the compatibility report kept beside a Mod project and shows its issues in a single
 * window. ShowIssuesWindow replaces the open window and builds one button per diagnostic that
 * ReadIssues returns. With no diagnostics, no window opens. The two callbacks carry control back
 * to the caller: a row passes on its diagnostic, the bottom button asks for a new check. The only
 * shared state is a weak reference to the current window.
 */
#include "Workspace/QuorvelSourceCheck.h"
#include "Common/QuorvelEditorTextTable.h"

#include "QuorvelDiagnostics.h"
#include "QuorvelFiles.h"
#include "QuorvelLog.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Framework/Application/SlateApplication.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Layout/SScrollBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	// Weak, so this slot never keeps a window alive: Slate owns it, and Pin gives null once it is
	// gone.
	TWeakPtr<SWindow> GIssuesWindowSlot;

	FString StringField(const FJsonObject& Issue, const TCHAR* Name)
	{
		FString Value;
		Issue.TryGetStringField(Name, Value);
		return Value;
	}
}

TArray<FQuorvelDiagnostic> QuorvelSDKCompatibility::ReadIssues(const FString& ModProjectFile)
{
	TArray<FQuorvelDiagnostic> Issues;
	TSharedPtr<FJsonObject> Report;
	FString Error;
	const TArray<TSharedPtr<FJsonValue>>* List = nullptr;
	// ReadJson has to come before the array lookup, because Report can be dereferenced only after
	// a successful read.
	if (ModProjectFile.IsEmpty() || !QuorvelFiles::ReadJson(FPaths::GetPath(ModProjectFile) / ReportFile, MaxReportBytes, Report, Error)
		|| !Report->TryGetArrayField(TEXT("issues"), List))
	{
		return Issues;
	}
	for (const TSharedPtr<FJsonValue>& Value : *List)
	{
		const TSharedPtr<FJsonObject>* Issue = nullptr;
		// A list element that is not an object is skipped, so one bad entry does not hide the
		// others.
		if (!Value.IsValid() || !Value->TryGetObject(Issue) || !Issue->IsValid())
		{
			continue;
		}
		FQuorvelDiagnostic& Diagnostic = Issues.AddDefaulted_GetRef();
		Diagnostic.Code = StringField(**Issue, TEXT("code"));
		Diagnostic.Message = StringField(**Issue, TEXT("message"));
		Diagnostic.AssetPath = StringField(**Issue, TEXT("assetPath"));
		Diagnostic.Field = StringField(**Issue, TEXT("field"));
		if (!FGuid::Parse(StringField(**Issue, TEXT("nodeGuid")), Diagnostic.NodeGuid))
		{
			// An issue without a readable node keeps the zero GUID, whatever the parse left
			// behind.
			Diagnostic.NodeGuid = FGuid();
		}
	}
	return Issues;
}

TSharedPtr<SWindow> QuorvelSDKCompatibility::GetIssuesWindow()
{
	return GIssuesWindowSlot.Pin();
}

void QuorvelSDKCompatibility::ShowIssuesWindow(const FString& ModProjectFile, TFunction<void()> CheckAgain, TFunction<void(const FQuorvelDiagnostic&)> OpenTarget)
{
	if (const TSharedPtr<SWindow> Open = GIssuesWindowSlot.Pin())
	{
		FSlateApplication::Get().RequestDestroyWindow(Open.ToSharedRef());
	}
	// Slate destroys the old window later, so without this reset GetIssuesWindow could still
	// return it when the new report has no issues.
	GIssuesWindowSlot.Reset();
	const TArray<FQuorvelDiagnostic> Issues = ReadIssues(ModProjectFile);
	if (Issues.IsEmpty())
	{
		return;
	}
	const TSharedRef<SScrollBox> Rows = SNew(SScrollBox);
	for (const FQuorvelDiagnostic& Issue : Issues)
	{
		Rows->AddSlot()
		[
			SNew(SButton)
			.Tag(TEXT("Quorvel.CompatibilityIssue"))
			.Text(FText::FromString(Issue.Code + TEXT("  ") + Issue.AssetPath + TEXT("\n") + Issue.Message))
			.OnClicked_Lambda([Issue, OpenTarget]() {
				// Issue and OpenTarget are captured by value, since a click arrives after this
				// function and its Issues array are gone.
				if (OpenTarget)
				{
					OpenTarget(Issue);
				}
				return FReply::Handled();
			})
		];
	}
	const TSharedRef<SWindow> Window = SNew(SWindow)
		.Title(QuorvelEditorTextTable::LocalizedLiteral(TEXT("SDK compatibility issues"), TEXT("SDK 兼容性问题")))
		.ClientSize(FVector2D(860.0f, 560.0f))
		[
			SNew(SVerticalBox)
			+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(10.0f))
			[
				SNew(STextBlock)
				.Text(QuorvelEditorTextTable::LocalizedLiteral(TEXT("Your content is preserved. Fix the listed issues, then check again to enable export."),
					TEXT("原有内容已保留。修复以下问题后，重新检查即可恢复导出。")))
				.AutoWrapText(true)
			]
			+ SVerticalBox::Slot().FillHeight(1.0f)
			[
				Rows
			]
			+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(10.0f))
			[
				SNew(SButton)
				.Tag(TEXT("Quorvel.CheckAgain"))
				.Text(QuorvelEditorTextTable::LocalizedLiteral(TEXT("Check again"), TEXT("重新检查")))
				.OnClicked_Lambda([CheckAgain]() {
					if (CheckAgain)
					{
						CheckAgain();
					}
					return FReply::Handled();
				})
			]
		];
	FSlateApplication::Get().AddWindow(Window, true);
	GIssuesWindowSlot = Window;
}
