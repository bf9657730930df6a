/*
 * Builds the editor's style set on first use and makes it the application style from module
 * startup to shutdown.
 */
#include "EditorStyleSet.h"

#include "Modules/ModuleManager.h"
#include "Styling/AppStyle.h"

const ISlateStyle& FEditorStyle::Get()
{
	// Created once and not deleted, so references to the style stay good after the module shuts
	// down; shutdown just stops it being the application style.
	static ISlateStyle* Style = []
	{
		ISlateStyle* NewStyle = new ISlateStyle(TEXT("EditorStyle"));
		FAppStyle::FillCoreNames(*NewStyle);
		for (const TCHAR* Brush : {TEXT("LevelEditor.OpenContentBrowser"), TEXT("MainFrame.PackageProject"), TEXT("EditorPreferences.TabIcon"),
				 TEXT("LevelEditor.Tabs.Details"), TEXT("ClassIcon.Actor"), TEXT("ContentBrowser.AssetTreeFolderClosed"), TEXT("Icons.Settings"), TEXT("Icons.Refresh"), TEXT("ClassIcon.Texture2D")})
		{
			NewStyle->SetBrush(Brush, FSlateBrush(FName(Brush)));
		}
		return NewStyle;
	}();
	return *Style;
}

namespace
{
	class FEditorStyleModule : public IModuleInterface
	{
	public:
		void StartupModule() override { FAppStyle::SetAppStyleSet(&FEditorStyle::Get()); }
		void ShutdownModule() override { FAppStyle::SetAppStyleSet(nullptr); }
	};
}

IMPLEMENT_MODULE(FEditorStyleModule, EditorStyle)
