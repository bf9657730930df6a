/*
 * Holds the editor's English and Chinese texts as a fixed array of rows and feeds them to Unreal's
 * text localization. Registration walks the array once per process and hands each row over as
 * polyglot data; lookups scan the same array and return pointers into it. Texts are made
 * separately, from an identity's namespace, key and English, without consulting the array: the two
 * sides meet only inside the localization manager, under the same namespace and key. A text made
 * with no registered row therefore still shows its English source.
 */
#include "Editor/QuorvelEditorTextTable.h"
#include "Editor/QuorvelEditorTexts.h"

#include "Internationalization/PolyglotTextData.h"
#include "Internationalization/TextLocalizationManager.h"

#include <atomic>

namespace
{
	// clang-format off
	const FQuorvelEditorTextRow GRows[] = {
		{TEXT("QuorvelAuthorWorkbench"), TEXT("Title"), TEXT("Quorvel Mod Editor"), TEXT("Quorvel Mod 编辑器")},
		{TEXT("QuorvelEditor"), TEXT("AddPackaging"), TEXT("Add to packaging content"), TEXT("添加到打包内容")},
		{TEXT("QuorvelEditor"), TEXT("AddPackagingTip"), TEXT("Add selected Mod assets as direct references. Dependencies are included automatically."), TEXT("将所选 Mod 资产添加为直接引用。依赖项会自动包含。")},
		{TEXT("QuorvelEditor"), TEXT("AssetReferenceNotPublished"), TEXT("This asset is not published by this game's SDK. Choose a published SDK asset or an asset from this Mod."), TEXT("此资产未由本游戏的 SDK 公开。请选择已公开的 SDK 资产或本 Mod 的资产。")},
		{TEXT("QuorvelEditor"), TEXT("CancelModTask"), TEXT("Cancel"), TEXT("取消")},
		{TEXT("QuorvelEditor"), TEXT("ChooseGameForAction"), TEXT("Choose game directory (installation or game validation only)"), TEXT("选择游戏目录（仅用于安装或游戏验证）")},
		{TEXT("QuorvelEditor"), TEXT("DesktopPlatformMissing"), TEXT("Cannot open the Mod file picker."), TEXT("无法打开 Mod 文件选择器。")},
		{TEXT("QuorvelEditor"), TEXT("DocumentationTip"), TEXT("Open the Quorvel documentation in your browser. Uses the current service address."), TEXT("在浏览器中打开 Quorvel 文档。使用当前服务地址。")},
		{TEXT("QuorvelEditor"), TEXT("DocumentationToolbar"), TEXT("Documentation"), TEXT("文档")},
		{TEXT("QuorvelEditor"), TEXT("QuorvelPluginMissing"), TEXT("Quorvel plugin was not found."), TEXT("未找到 Quorvel 插件。")},
		{TEXT("QuorvelEditor"), TEXT("EditorSettingsTab"), TEXT("Editor settings"), TEXT("编辑器设置")},
		{TEXT("QuorvelEditor"), TEXT("ExportDialogMissing"), TEXT("Cannot open the export file picker."), TEXT("无法打开导出文件选择器。")},
		{TEXT("QuorvelEditor"), TEXT("ExportExtensionMismatch"), TEXT("The export extension does not match the selected format."), TEXT("导出扩展名与所选格式不一致。")},
		{TEXT("QuorvelEditor"), TEXT("LoadModDialog"), TEXT("Load Quorvel"), TEXT("载入 Quorvel")},
		{TEXT("QuorvelEditor"), TEXT("LoadModOperation"), TEXT("Load Mod "), TEXT("载入 Mod ")},
		{TEXT("QuorvelEditor"), TEXT("LocalizationTab"), TEXT("Localization"), TEXT("本地化")},
		{TEXT("QuorvelEditor"), TEXT("ModActionBusy"), TEXT("A Mod task is running. Wait for it to finish or cancel it. "), TEXT("有 Mod 任务正在运行。请等待其完成或取消它。 ")},
		{TEXT("QuorvelEditor"), TEXT("ModActionNoProject"), TEXT("Select a valid Mod project first. "), TEXT("请先选择有效的 Mod 项目。 ")},
		{TEXT("QuorvelEditor"), TEXT("ModActionPIE"), TEXT("Stop the SDK test first. "), TEXT("请先停止 SDK 测试。 ")},
		{TEXT("QuorvelEditor"), TEXT("ModInfoTab"), TEXT("Mod basic information"), TEXT("Mod 基本信息")},
		{TEXT("QuorvelEditor"), TEXT("ModStageCompile"), TEXT("Compile Blueprints and Mod changes"), TEXT("编译蓝图和 Mod 更改")},
		{TEXT("QuorvelEditor"), TEXT("ModStageCook"), TEXT("Cook Mod assets"), TEXT("烘焙 Mod 资产")},
		{TEXT("QuorvelEditor"), TEXT("ModStagePackage"), TEXT("Package Mod and map changes"), TEXT("打包 Mod 和地图更改")},
		{TEXT("QuorvelEditor"), TEXT("ModStagePublish"), TEXT("Validate and write export file"), TEXT("验证并写入导出文件")},
		{TEXT("QuorvelEditor"), TEXT("ModStageSDK"), TEXT("Validate SDK and local Contract"), TEXT("验证 SDK 和本地契约")},
		{TEXT("QuorvelEditor"), TEXT("ModStageSource"), TEXT("Save Mod source package"), TEXT("保存 Mod 源包")},
		{TEXT("QuorvelEditor"), TEXT("ModStageValidate"), TEXT("Validate permissions, references and assets"), TEXT("验证权限、引用和资产")},
		{TEXT("QuorvelEditor"), TEXT("ModStageWorking"), TEXT("Working"), TEXT("处理中")},
		{TEXT("QuorvelEditor"), TEXT("ModStageWorkspace"), TEXT("Prepare build workspace"), TEXT("准备构建工作区")},
		{TEXT("QuorvelEditor"), TEXT("ModTaskProgress"), TEXT("{0}\nElapsed: {1} seconds"), TEXT("{0}\n已用时：{1} 秒")},
		{TEXT("QuorvelEditor"), TEXT("ModToolBusy"), TEXT("A Mod operation is already running. See the Output Log."), TEXT("已有 Mod 操作正在运行。请查看输出日志。")},
		{TEXT("QuorvelEditor"), TEXT("ModToolCancelled"), TEXT("Mod task cancelled."), TEXT("Mod 任务已取消。")},
		{TEXT("QuorvelEditor"), TEXT("ModToolFinished"), TEXT("{0}{1}"), TEXT("{0}{1}")},
		{TEXT("QuorvelEditor"), TEXT("ModToolSucceeded"), TEXT("Completed."), TEXT("已完成。")},
		{TEXT("QuorvelEditor"), TEXT("NoExportTarget"), TEXT("Export the Mod in the current format once with Build and export first."), TEXT("请先使用“构建并导出”以当前格式导出一次 Mod。")},
		{TEXT("QuorvelEditor"), TEXT("PackagingContent"), TEXT("Packaging content"), TEXT("打包内容")},
		{TEXT("QuorvelEditor"), TEXT("PackagingSave"), TEXT("Save packaging content"), TEXT("保存打包内容")},
		{TEXT("QuorvelEditor"), TEXT("PythonLaunchFailed"), TEXT("Cannot start QuorvelTool. Check the editor installation and Output Log."), TEXT("无法启动 QuorvelTool。请检查编辑器安装和输出日志。")},
		{TEXT("QuorvelEditor"), TEXT("RebuildMissingOutputTip"), TEXT("Complete an export in the current format first."), TEXT("请先以当前格式完成一次导出。")},
		{TEXT("QuorvelEditor"), TEXT("RebuildModMenu"), TEXT("Export again"), TEXT("再次导出")},
		{TEXT("QuorvelEditor"), TEXT("RebuildModTip"), TEXT("Build and export the current Mod to this location again. A missing file will be recreated.\n{0}"), TEXT("再次构建当前 Mod 并导出到此位置。缺失的文件会被重新创建。\n{0}")},
		{TEXT("QuorvelEditor"), TEXT("ResourceCenterTab"), TEXT("Plugin management"), TEXT("插件管理")},
		{TEXT("QuorvelEditor"), TEXT("RetryModTask"), TEXT("Retry"), TEXT("重试")},
		{TEXT("QuorvelEditor"), TEXT("SDKNoOfflineRuntime"), TEXT("This SDK does not provide a test environment. Editing and export remain available."), TEXT("此 SDK 未提供测试环境。编辑和导出仍可使用。")},
		{TEXT("QuorvelEditor"), TEXT("SaveModInfoOperation"), TEXT("Save Mod information"), TEXT("保存 Mod 信息")},
		{TEXT("QuorvelLifecycle"), TEXT("AlreadyExists"), TEXT("This Mod already has a lifecycle Blueprint. Open it from Mod tools > Mod lifecycle."), TEXT("此 Mod 已有生命周期蓝图。请从“Mod 工具 > Mod 生命周期”打开它。")},
		{TEXT("QuorvelLifecycle"), TEXT("CreateFailed"), TEXT("Could not create the lifecycle Blueprint. See the output log."), TEXT("无法创建生命周期蓝图。请查看输出日志。")},
		{TEXT("QuorvelModInfo"), TEXT("Identity"), TEXT("Mod ID"), TEXT("Mod ID")},
		{TEXT("QuorvelResources"), TEXT("PluginManagementRestart"), TEXT("Plugin changes apply after saving and restarting the editor."), TEXT("插件更改将在保存并重启编辑器后生效。")},
		{TEXT("QuorvelScenePlacement"), TEXT("NoContract"), TEXT("SDK authorization is unavailable."), TEXT("SDK 授权不可用。")},
		{TEXT("QuorvelScenePlacement"), TEXT("NoDestination"), TEXT("Choose an editable map before placing actors."), TEXT("请先选择可编辑的地图再放置 Actor。")},
		{TEXT("QuorvelScenePlacement"), TEXT("ReadOnlyMap"), TEXT("This map is read-only. Place actors in an editable map or a map owned by the current Mod."), TEXT("此地图为只读。请在可编辑的地图或当前 Mod 拥有的地图中放置 Actor。")},
	};
	// clang-format on

	std::atomic<bool> GRegistered{false};
}

// The view points straight at the static array, so it stays valid for the life of the process and
// copying it copies no rows.
TArrayView<const FQuorvelEditorTextRow> QuorvelEditorTextTable::Rows()
{
	// The count is taken from the array at compile time, so a row can be added or removed without
	// a number to update here.
	return TArrayView<const FQuorvelEditorTextRow>(GRows, UE_ARRAY_COUNT(GRows));
}

// Scans from the top and returns the first match. The rows are not in strict key order
// (QuorvelPluginMissing stands before EditorSettingsTab), so a binary search would miss some of
// them. Both arguments must be non-null strings, as they go straight into a string comparison.
const FQuorvelEditorTextRow* QuorvelEditorTextTable::Find(const TCHAR* Namespace, const TCHAR* Key)
{
	for (const FQuorvelEditorTextRow& Row : GRows)
	{
		// Both parts must match, with case: "QuorvelEditor" with "Title" finds nothing, because
		// the row with that key belongs to "QuorvelAuthorWorkbench", and "title" would not match
		// it either.
		if (FCString::Strcmp(Row.Namespace, Namespace) == 0 && FCString::Strcmp(Row.Key, Key) == 0)
		{
			// The loop variable is a reference, so this is the address of the array's own row and
			// not of a local copy; the caller must not free it.
			return &Row;
		}
	}
	return nullptr;
}

// Gives the rows to the process-wide localization manager. Nothing here takes them back out, so
// the registration lasts until the process ends.
void QuorvelEditorTextTable::Register()
{
	// The exchange sets the flag and returns its earlier value in one atomic step: the first
	// caller sees false and goes on, later ones see true and leave. With a separate test and set,
	// two threads could both register. The flag is raised before the loop, so it means that
	// registration has begun, not that it has finished.
	if (GRegistered.exchange(true))
	{
		return;
	}
	for (const FQuorvelEditorTextRow& Row : GRows)
	{
		// The English text is the native string, under culture "en". It has to equal the English
		// of the identity that makes the text: the localization manager ties a translation to its
		// source string, so a wording changed on one side only leaves that text in English.
		FPolyglotTextData Data(ELocalizedTextSourceCategory::Editor, Row.Namespace, Row.Key, Row.English, TEXT("en"));
		Data.AddLocalizedString(TEXT("zh-Hans"), Row.Chinese);
		// The same Chinese text goes in under the broader "zh" too, where culture fallback ends
		// for Chinese variants that have no closer entry of their own.
		Data.AddLocalizedString(TEXT("zh"), Row.Chinese);
		// The true argument adds the display string at once, so the row takes effect without
		// waiting for the localization data to be loaded again.
		FTextLocalizationManager::Get().RegisterPolyglotTextData(Data, true);
	}
}

// Passes the identity to the engine in the order namespace, key, source. Placeholders such as {0}
// and {1} are left as they are: for ModTaskProgress the caller still has to format the result with
// two arguments, and the Chinese row uses the same numbers.
FText QuorvelEditorTexts::Make(const FQuorvelTextId& Id)
{
	return FText::AsLocalizable_Advanced(Id.Namespace, Id.Key, Id.English);
}
