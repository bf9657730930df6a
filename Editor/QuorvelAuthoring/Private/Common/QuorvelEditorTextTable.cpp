/*
 * Holds the editor's interface texts in English and Simplified Chinese and feeds them to Unreal's
 * text localization. Row pairs a text's identity with its Chinese wording in the constant table
 * GRows, and Register passes each row to the localization manager once per process. Make then
 * builds a text from the same identity, and the manager finds the wording for the current language
 * by namespace and key. Make does not need Register to have run, but until it has, the table's
 * Chinese is not available to the manager. Rows and Find read the table directly, while
 * LocalizedLiteral bypasses both table and manager.
 */
#include "Common/QuorvelEditorTextTable.h"
#include "Common/QuorvelEditorTexts.h"

#include "Internationalization/Internationalization.h"
#include "Internationalization/PolyglotTextData.h"
#include "Internationalization/TextLocalizationManager.h"

#include <atomic>

namespace
{
	// Builds one table row. A placeholder such as {0} is filled by its number and not by its
	// place, so a translation may reorder them: the Gathered row puts {1} in front of {0}. The
	// numbers must still mean the same arguments as in the English text. Spaces, colons and line
	// breaks at the end or inside of a translation are part of it, as nothing here trims them;
	// LoadModOperation, for one, ends in a space.
	constexpr FQuorvelEditorTextRow Row(const FQuorvelTextId& Id, const TCHAR* Chinese)
	{
		// The order must follow the fields of FQuorvelEditorTextRow, because the braces fill them
		// by position: swapping two texts would still compile and would register the wrong
		// wording. Taking the English from Id, instead of repeating it in the table, keeps it
		// equal to the source text Make uses. Unreal compares that source text when it looks up a
		// translation, and a row with different English would not be applied.
		return FQuorvelEditorTextRow{Id.Namespace, Id.Key, Id.English, Chinese};
	}

	// Grouped by namespace in table order; the English comes from the text's identity.
	// clang-format off
	const FQuorvelEditorTextRow GRows[] = {
		Row(QuorvelEditorTexts::AuthorWorkbench::LocalSdkValidationFailed, TEXT("SDK 验证失败：")),
		Row(QuorvelEditorTexts::AuthorWorkbench::Title, TEXT("Quorvel Mod 编辑器")),
		Row(QuorvelEditorTexts::ContentBrowserBadges::Dependency, TEXT("只读依赖")),
		Row(QuorvelEditorTexts::ContentBrowserBadges::DependencyHelp, TEXT("只读依赖：因公开内容引用它而随 SDK 导出。你可以引用此资产，但不能修改、删除或重命名它。")),
		Row(QuorvelEditorTexts::ContentBrowserBadges::Inheritance, TEXT("可继承")),
		Row(QuorvelEditorTexts::ContentBrowserBadges::InheritanceHelp, TEXT("可继承：可创建此蓝图的 Mod 子类。读取、写入成员和覆盖函数仍需各自的公开权限。")),
		Row(QuorvelEditorTexts::ContentBrowserBadges::Mod, TEXT("Mod 内容")),
		Row(QuorvelEditorTexts::ContentBrowserBadges::ModHelp, TEXT("Mod 内容：当前 Mod 拥有的可编辑内容。游戏共享的 SDK 保持不变。")),
		Row(QuorvelEditorTexts::ContentBrowserBadges::Override, TEXT("可覆盖")),
		Row(QuorvelEditorTexts::ContentBrowserBadges::OverrideHelp, TEXT("可覆盖：在当前 Mod 工作区的相同路径创建替代资产。只有获准的值和函数体可编辑；SDK 声明不能删除或更改。")),
		Row(QuorvelEditorTexts::ContentBrowserBadges::ReadOnly, TEXT("只读 SDK")),
		Row(QuorvelEditorTexts::ContentBrowserBadges::ReadOnlyHelp, TEXT("只读 SDK 资产：不能修改、删除或重命名。蓝图的读取和调用仍遵循已公开的成员权限。")),
		Row(QuorvelEditorTexts::AddPackaging, TEXT("添加到打包内容")),
		Row(QuorvelEditorTexts::AddPackagingTip, TEXT("将所选 Mod 资产添加为直接引用。依赖项会自动包含。")),
		Row(QuorvelEditorTexts::AssetReferenceNotPublished, TEXT("此资产未由本游戏的 SDK 公开。请选择已公开的 SDK 资产或本 Mod 的资产。")),
		Row(QuorvelEditorTexts::AuthoringMenu, TEXT("Mod 工具")),
		Row(QuorvelEditorTexts::AuthoringMenuTip, TEXT("构建与导出、测试和 Mod 管理。")),
		Row(QuorvelEditorTexts::BuildModOfflineOperation, TEXT("构建 Mod")),
		Row(QuorvelEditorTexts::CancelModTask, TEXT("取消")),
		Row(QuorvelEditorTexts::ChooseGameForAction, TEXT("选择游戏目录（仅用于安装或游戏验证）")),
		Row(QuorvelEditorTexts::CreateModMenu, TEXT("新建 Mod…")),
		Row(QuorvelEditorTexts::CreateOfflineModTip, TEXT("返回选择器，使用 SDK 在你选择的目录中创建可编辑的 Mod。")),
		Row(QuorvelEditorTexts::DesktopPlatformMissing, TEXT("无法打开 Mod 文件选择器。")),
		Row(QuorvelEditorTexts::DocumentationTip, TEXT("在浏览器中打开 Quorvel 文档。使用当前服务地址。")),
		Row(QuorvelEditorTexts::DocumentationToolbar, TEXT("文档")),
		Row(QuorvelEditorTexts::QuorvelPluginMissing, TEXT("未找到 Quorvel 插件。")),
		Row(QuorvelEditorTexts::EditorSettingsMenu, TEXT("编辑器设置…")),
		Row(QuorvelEditorTexts::EditorSettingsTab, TEXT("编辑器设置")),
		Row(QuorvelEditorTexts::EditorSettingsTip, TEXT("语言、自动保存、视口和蓝图偏好设置。")),
		Row(QuorvelEditorTexts::EditorSettingsToolbar, TEXT("编辑器设置")),
		Row(QuorvelEditorTexts::EditorSettingsToolbarTip, TEXT("配置语言、自动保存、视口控制和蓝图偏好设置")),
		Row(QuorvelEditorTexts::ExportDialogMissing, TEXT("无法打开导出文件选择器。")),
		Row(QuorvelEditorTexts::ExportExtensionMismatch, TEXT("导出扩展名与所选格式不一致。")),
		Row(QuorvelEditorTexts::ExportModDialog, TEXT("导出 Mod")),
		Row(QuorvelEditorTexts::ExportModMenu, TEXT("构建并导出…")),
		Row(QuorvelEditorTexts::ExportModOperation, TEXT("正在导出 Mod…")),
		Row(QuorvelEditorTexts::ExportSaveFailed, TEXT("导出未开始：以下包无法保存：\n{0}")),
		Row(QuorvelEditorTexts::ExportSourceConflict, TEXT("源包已在编辑器外被更改。\n\n是：将当前编辑写入源包并重新导出。\n否：重新载入源包，放弃当前 Mod 工作区的编辑并返回选择器。\n取消：保留两个版本并停止。")),
		Row(QuorvelEditorTexts::InstallModGameOptionalTip, TEXT("将 Mod 包安装到游戏的 Mods 文件夹。只有尚未设置游戏目录时才会询问。")),
		Row(QuorvelEditorTexts::LoadModDialog, TEXT("载入 Quorvel")),
		Row(QuorvelEditorTexts::LoadModMenu, TEXT("安装 Mod 包…")),
		Row(QuorvelEditorTexts::LoadModOperation, TEXT("载入 Mod ")),
		Row(QuorvelEditorTexts::LocalizationTab, TEXT("本地化")),
		Row(QuorvelEditorTexts::LocalizationTip, TEXT("管理 Mod 语言，翻译游戏公开的文本并预览翻译。")),
		Row(QuorvelEditorTexts::LocalizationToolbar, TEXT("本地化")),
		Row(QuorvelEditorTexts::ModActionBusy, TEXT("有 Mod 任务正在运行。请等待其完成或取消它。 ")),
		Row(QuorvelEditorTexts::ModActionNoProject, TEXT("请先选择有效的 Mod 项目。 ")),
		Row(QuorvelEditorTexts::ModActionPIE, TEXT("请先停止 SDK 测试。 ")),
		Row(QuorvelEditorTexts::ModExportCancelled, TEXT("导出已取消。")),
		Row(QuorvelEditorTexts::ModExportFailed, TEXT("导出失败。")),
		Row(QuorvelEditorTexts::ModExportFailure, TEXT("{0}\n{1}\n{2}\n已用时：{3} 秒")),
		Row(QuorvelEditorTexts::ModExportResult, TEXT("{0}\n已用时：{1} 秒")),
		Row(QuorvelEditorTexts::ModExportSection, TEXT("导出")),
		Row(QuorvelEditorTexts::ModExportSucceeded, TEXT("导出成功。")),
		Row(QuorvelEditorTexts::ModInfoMenu, TEXT("Mod 基本信息…")),
		Row(QuorvelEditorTexts::ModInfoTab, TEXT("Mod 基本信息")),
		Row(QuorvelEditorTexts::ModInfoTip, TEXT("配置当前 Mod 的名称、作者、版本、封面和支持的游戏版本。")),
		Row(QuorvelEditorTexts::ModManagementSection, TEXT("Mod 管理")),
		Row(QuorvelEditorTexts::ModStageCompile, TEXT("编译蓝图和 Mod 更改")),
		Row(QuorvelEditorTexts::ModStageCook, TEXT("烘焙 Mod 资产")),
		Row(QuorvelEditorTexts::ModStagePackage, TEXT("打包 Mod 和地图更改")),
		Row(QuorvelEditorTexts::ModStagePublish, TEXT("验证并写入导出文件")),
		Row(QuorvelEditorTexts::ModStageSDK, TEXT("验证 SDK 和本地契约")),
		Row(QuorvelEditorTexts::ModStageSource, TEXT("保存 Mod 源包")),
		Row(QuorvelEditorTexts::ModStageValidate, TEXT("验证权限、引用和资产")),
		Row(QuorvelEditorTexts::ModStageWorking, TEXT("处理中")),
		Row(QuorvelEditorTexts::ModStageWorkspace, TEXT("准备构建工作区")),
		Row(QuorvelEditorTexts::ModTaskProgress, TEXT("{0}\n已用时：{1} 秒")),
		Row(QuorvelEditorTexts::ModToolBusy, TEXT("已有 Mod 操作正在运行。请查看输出日志。")),
		Row(QuorvelEditorTexts::ModToolCancelled, TEXT("Mod 任务已取消。")),
		Row(QuorvelEditorTexts::ModToolFinished, TEXT("{0}{1}")),
		Row(QuorvelEditorTexts::ModToolSucceeded, TEXT("已完成。")),
		Row(QuorvelEditorTexts::NoExportTarget, TEXT("请先使用“构建并导出”以当前格式导出一次 Mod。")),
		Row(QuorvelEditorTexts::OfflineExportModTip, TEXT("使用当前 SDK 保存、编译、验证并导出 Mod，无需启动游戏。")),
		Row(QuorvelEditorTexts::PackagingContent, TEXT("打包内容")),
		Row(QuorvelEditorTexts::PackagingSave, TEXT("保存打包内容")),
		Row(QuorvelEditorTexts::PackagingTip, TEXT("查看直接引用及其依赖项，或添加所选 Mod 资产。")),
		Row(QuorvelEditorTexts::PythonLaunchFailed, TEXT("无法启动 QuorvelTool。请检查编辑器安装和输出日志。")),
		Row(QuorvelEditorTexts::RebuildExtensionMismatch, TEXT("导出格式已更改。请选择新的导出文件。")),
		Row(QuorvelEditorTexts::RebuildMissingOutputTip, TEXT("请先以当前格式完成一次导出。")),
		Row(QuorvelEditorTexts::RebuildModMenu, TEXT("再次导出")),
		Row(QuorvelEditorTexts::RebuildModTip, TEXT("再次构建当前 Mod 并导出到此位置。缺失的文件会被重新创建。\n{0}")),
		Row(QuorvelEditorTexts::ResolveSourceOperation, TEXT("解决源包冲突")),
		Row(QuorvelEditorTexts::ResourceCenterTab, TEXT("插件管理")),
		Row(QuorvelEditorTexts::ResourcesMenu, TEXT("插件管理")),
		Row(QuorvelEditorTexts::ResourcesToolbar, TEXT("插件管理")),
		Row(QuorvelEditorTexts::RetryModTask, TEXT("重试")),
		Row(QuorvelEditorTexts::SDKNoOfflineRuntime, TEXT("此 SDK 未提供测试环境。编辑和导出仍可使用。")),
		Row(QuorvelEditorTexts::SaveModInfoOperation, TEXT("保存 Mod 信息")),
		Row(QuorvelEditorTexts::SourceConflictChoice, TEXT("源包已在编辑器外被更改。\n\n是：将当前编辑写入源包。\n否：重新载入源包，放弃当前 Mod 工作区的编辑并返回选择器。\n取消：保留两个版本并停止。")),
		Row(QuorvelEditorTexts::SourceReloadedClose, TEXT("源包已重新载入。正在关闭此编辑会话。请从选择器重新打开 Mod。")),
		Row(QuorvelEditorTexts::SwitchModMenu, TEXT("切换 Mod…")),
		Row(QuorvelEditorTexts::SwitchModTip, TEXT("保存并关闭此编辑会话，然后从选择器打开另一个 Mod。")),
		Row(QuorvelEditorTexts::UpdateEditorMenu, TEXT("检查编辑器更新…")),
		Row(QuorvelEditorTexts::UpdateEditorTip, TEXT("打开更新程序，安装与此 SDK 兼容的编辑器版本。")),
		Row(QuorvelEditorTexts::EditorSettings::AutoSave, TEXT("启用自动保存")),
		Row(QuorvelEditorTexts::EditorSettings::AutoSaveNotice, TEXT("更改会自动保存。重新打开窗口以更新部分语言和名称显示。")),
		Row(QuorvelEditorTexts::EditorSettings::BlueprintDescription, TEXT("配置蓝图编辑、编译和调试的常用选项。")),
		Row(QuorvelEditorTexts::EditorSettings::BlueprintTab, TEXT("蓝图")),
		Row(QuorvelEditorTexts::EditorSettings::CompileDetails, TEXT("显示详细编译结果")),
		Row(QuorvelEditorTexts::EditorSettings::DefaultPreview, TEXT("使用游戏默认语言")),
		Row(QuorvelEditorTexts::EditorSettings::DistanceSpeed, TEXT("按距离缩放相机速度")),
		Row(QuorvelEditorTexts::EditorSettings::FocusErrors, TEXT("编译失败后聚焦错误节点")),
		Row(QuorvelEditorTexts::EditorSettings::GraphHints, TEXT("在空蓝图图表中显示提示")),
		Row(QuorvelEditorTexts::EditorSettings::InspectPins, TEXT("调试时显示引脚值")),
		Row(QuorvelEditorTexts::EditorSettings::InvertLook, TEXT("反转鼠标垂直视角")),
		Row(QuorvelEditorTexts::EditorSettings::InvertOrbit, TEXT("反转垂直环绕")),
		Row(QuorvelEditorTexts::EditorSettings::InvertPan, TEXT("反转鼠标中键平移")),
		Row(QuorvelEditorTexts::EditorSettings::Language, TEXT("编辑器语言")),
		Row(QuorvelEditorTexts::EditorSettings::LanguageDescription, TEXT("选择已安装的编辑器语言，并配置数字格式、游戏预览和名称显示。")),
		Row(QuorvelEditorTexts::EditorSettings::LanguageSaved, TEXT("设置已保存。重新打开现有菜单和窗口以更新其语言和显示。")),
		Row(QuorvelEditorTexts::EditorSettings::LanguageTab, TEXT("语言和区域")),
		Row(QuorvelEditorTexts::EditorSettings::Locale, TEXT("区域和数字格式")),
		Row(QuorvelEditorTexts::EditorSettings::LocalizedNodes, TEXT("使用本地化的蓝图节点和引脚名称")),
		Row(QuorvelEditorTexts::EditorSettings::LocalizedNumbers, TEXT("使用本地化的数字输入")),
		Row(QuorvelEditorTexts::EditorSettings::LocalizedProperties, TEXT("使用本地化的属性名称")),
		Row(QuorvelEditorTexts::EditorSettings::OrbitSelection, TEXT("围绕所选对象环绕")),
		Row(QuorvelEditorTexts::EditorSettings::ParentGraph, TEXT("双击时导航到父图表")),
		Row(QuorvelEditorTexts::EditorSettings::Preview, TEXT("游戏预览语言")),
		Row(QuorvelEditorTexts::EditorSettings::SDKTestDescription, TEXT("“播放”按钮使用此 SDK 环境。当前地图的 GameMode 优先。")),
		Row(QuorvelEditorTexts::EditorSettings::SDKTestMissing, TEXT("此 SDK 没有测试环境。编辑和导出仍可使用。")),
		Row(QuorvelEditorTexts::EditorSettings::SDKTestProfile, TEXT("SDK 测试环境")),
		Row(QuorvelEditorTexts::EditorSettings::SDKTestTab, TEXT("测试")),
		Row(QuorvelEditorTexts::EditorSettings::SaveCompile, TEXT("编译时保存")),
		Row(QuorvelEditorTexts::EditorSettings::SaveContent, TEXT("自动保存资产")),
		Row(QuorvelEditorTexts::EditorSettings::SaveDescription, TEXT("定期保存地图和资产。自动保存有助于恢复工作；发布前请保存并编译你的 Mod。")),
		Row(QuorvelEditorTexts::EditorSettings::SaveIdle, TEXT("交互后等待（秒）")),
		Row(QuorvelEditorTexts::EditorSettings::SaveInterval, TEXT("保存间隔（分钟）")),
		Row(QuorvelEditorTexts::EditorSettings::SaveMaps, TEXT("自动保存地图")),
		Row(QuorvelEditorTexts::EditorSettings::SaveTab, TEXT("自动保存")),
		Row(QuorvelEditorTexts::EditorSettings::SaveWarning, TEXT("保存前警告（秒）")),
		Row(QuorvelEditorTexts::EditorSettings::ScrollSpeed, TEXT("鼠标滚轮相机速度")),
		Row(QuorvelEditorTexts::EditorSettings::Sensitivity, TEXT("鼠标视角灵敏度")),
		Row(QuorvelEditorTexts::EditorSettings::SimulateViewport, TEXT("模拟时显示视口")),
		Row(QuorvelEditorTexts::EditorSettings::Timezone, TEXT("显示时区")),
		Row(QuorvelEditorTexts::EditorSettings::Title, TEXT("编辑器设置")),
		Row(QuorvelEditorTexts::EditorSettings::ViewportDescription, TEXT("调整编辑地图时的相机和鼠标控制。")),
		Row(QuorvelEditorTexts::EditorSettings::ViewportTab, TEXT("视口控制")),
		Row(QuorvelEditorTexts::EditorSettings::WireArrows, TEXT("显示连线方向箭头")),
		Row(QuorvelEditorTexts::Lifecycle::AlreadyExists, TEXT("当前 Mod 已有生命周期蓝图。请从 Mod 工具 > Mod 生命周期打开。")),
		Row(QuorvelEditorTexts::Lifecycle::CompileFirst, TEXT("请先成功编译生命周期蓝图，再保存或导出 Mod。")),
		Row(QuorvelEditorTexts::Lifecycle::CreateFailed, TEXT("无法创建生命周期蓝图。请查看输出日志。")),
		Row(QuorvelEditorTexts::Lifecycle::DefaultMissing, TEXT("默认生命周期入口缺失。请重新打开 Mod 以恢复。")),
		Row(QuorvelEditorTexts::Lifecycle::InvalidWorkspace, TEXT("请先打开 Mod，再编辑其生命周期。")),
		Row(QuorvelEditorTexts::Lifecycle::Menu, TEXT("Mod 生命周期…")),
		Row(QuorvelEditorTexts::Lifecycle::MenuTip, TEXT("打开当前 Mod 已有的生命周期蓝图，编辑启动和停止事件。每个 Mod 都默认具有一个。")),
		Row(QuorvelEditorTexts::Lifecycle::OnlyOne, TEXT("每个 Mod 只能有一个生命周期蓝图。请先删除多余的生命周期蓝图，再保存或导出。")),
		Row(QuorvelEditorTexts::Lifecycle::Section, TEXT("生命周期")),
		Row(QuorvelEditorTexts::Lifecycle::TranslationOnly, TEXT("翻译 Mod 不使用生命周期蓝图。")),
		Row(QuorvelEditorTexts::Localization::AddLanguage, TEXT("添加语言…")),
		Row(QuorvelEditorTexts::Localization::CannotSaveExtension, TEXT("本地化面板当前无法保存。")),
		Row(QuorvelEditorTexts::Localization::ChooseTarget, TEXT("选择目标语言")),
		Row(QuorvelEditorTexts::Localization::CloseDraft, TEXT("关闭而不保存当前翻译草稿？")),
		Row(QuorvelEditorTexts::Localization::ClosedContext, TEXT("本地化面板已关闭。")),
		Row(QuorvelEditorTexts::Localization::ConfirmRemove, TEXT("从此 Mod 中删除{0}及其翻译？")),
		Row(QuorvelEditorTexts::Localization::ExportDialog, TEXT("导出翻译")),
		Row(QuorvelEditorTexts::Localization::ExportFiles, TEXT("导出…")),
		Row(QuorvelEditorTexts::Localization::Exported, TEXT("翻译已导出。")),
		Row(QuorvelEditorTexts::Localization::ExtensionThread, TEXT("请在游戏线程上提交翻译。")),
		Row(QuorvelEditorTexts::Localization::GameNotPublished, TEXT("此 SDK 不包含已公开的游戏语言或文本。请在开发者工具中启用“公开本地化文本”，选择目标和语言，然后导出新的 SDK。")),
		Row(QuorvelEditorTexts::Localization::GameSourceClosed, TEXT("此 SDK 没有已公开的游戏文本目录。请启用“公开本地化文本”并导出新的 SDK 以翻译游戏文本。")),
		Row(QuorvelEditorTexts::Localization::GameSourceReady, TEXT("仅显示此 SDK 中已公开的游戏文本和源语言。")),
		Row(QuorvelEditorTexts::Localization::GameTexts, TEXT("游戏文本")),
		Row(QuorvelEditorTexts::Localization::Gather, TEXT("收集源文本")),
		Row(QuorvelEditorTexts::Localization::GatherBothTip, TEXT("收集此 Mod 中编写的文本，或 SDK 中公开的游戏文本。Mod 资产会以稳定、隔离的文本标识保存。已有翻译会保留。")),
		Row(QuorvelEditorTexts::Localization::GatherClosedCulture, TEXT("此 SDK 语言未公开以供收集。")),
		Row(QuorvelEditorTexts::Localization::GatherEmpty, TEXT("请添加目标语言，然后收集 SDK 中公开的源语言。")),
		Row(QuorvelEditorTexts::Localization::GatherNeedsTarget, TEXT("收集源文本前请先添加 Mod 目标语言。")),
		Row(QuorvelEditorTexts::Localization::Gathered, TEXT("已从{1}收集 {0} 条源文本。已有翻译会保留。")),
		Row(QuorvelEditorTexts::Localization::ImportDialog, TEXT("导入翻译")),
		Row(QuorvelEditorTexts::Localization::ImportFiles, TEXT("导入…")),
		Row(QuorvelEditorTexts::Localization::Imported, TEXT("翻译已导入。请保存以保留它们。")),
		Row(QuorvelEditorTexts::Localization::InvalidProviderText, TEXT("提供方返回了未知、重复或无效的文本标识。")),
		Row(QuorvelEditorTexts::Localization::LanguageProgress, TEXT("已翻译 {0} / {1}")),
		Row(QuorvelEditorTexts::Localization::MissingModContext, TEXT("编辑翻译前请打开与 SDK 匹配的 Mod 项目。")),
		Row(QuorvelEditorTexts::Localization::MissingSource, TEXT("找不到此 Mod 的源包。已保存的翻译文件仍在其工作区中。")),
		Row(QuorvelEditorTexts::Localization::ModEmptyReady, TEXT("请添加目标语言，然后收集 Mod 文本。游戏文本在 SDK 中公开后可单独使用。")),
		Row(QuorvelEditorTexts::Localization::ModGatherEmpty, TEXT("请添加目标语言，然后从此 Mod 的蓝图、控件、字符串表和其他资产中收集文本。请使用可本地化的 Text (FText)，而非 String。")),
		Row(QuorvelEditorTexts::Localization::ModOriginals, TEXT("Mod 资产原文")),
		Row(QuorvelEditorTexts::Localization::ModSourceReady, TEXT("从此 Mod 自己已保存的资产中收集文本。游戏的公开权限不限制这些文本。")),
		Row(QuorvelEditorTexts::Localization::ModTextCount, TEXT("{0} 条 Mod 文本 · 与游戏文本公开无关")),
		Row(QuorvelEditorTexts::Localization::ModTexts, TEXT("Mod 文本")),
		Row(QuorvelEditorTexts::Localization::NoPublishedLanguage, TEXT("未公开语言")),
		Row(QuorvelEditorTexts::Localization::PreviewShort, TEXT("预览")),
		Row(QuorvelEditorTexts::Localization::ProviderCount, TEXT("提交的翻译过多。")),
		Row(QuorvelEditorTexts::Localization::ReferenceSource, TEXT("已收集的原文（只读）")),
		Row(QuorvelEditorTexts::Localization::RemoveLanguageShort, TEXT("删除语言")),
		Row(QuorvelEditorTexts::Localization::SDKNative, TEXT("SDK 原生语言：{0}   |   {1} 条已公开文本")),
		Row(QuorvelEditorTexts::Localization::Save, TEXT("保存翻译")),
		Row(QuorvelEditorTexts::Localization::Saved, TEXT("翻译已保存到此 Mod 的源包。导出 Mod 即可分享。")),
		Row(QuorvelEditorTexts::Localization::SavingSource, TEXT("正在保存翻译文件并更新此 Mod 的源包…")),
		Row(QuorvelEditorTexts::Localization::SearchShort, TEXT("搜索文本")),
		Row(QuorvelEditorTexts::Localization::SourceLanguage, TEXT("源语言")),
		Row(QuorvelEditorTexts::Localization::SourceSaveFailed, TEXT("源包保存失败。工作区中的翻译已保留；请查看输出日志并重试保存。")),
		Row(QuorvelEditorTexts::Localization::StaleEditsUnsaved, TEXT("因原文已更改而未保存的已输入译文：{0} 条。它们仍保留在此草稿中；请逐条选择标记为“需要修复 SDK 兼容性”的文本，点击“确认使用当前原文”，然后再次保存。")),
		Row(QuorvelEditorTexts::Localization::StaleProvider, TEXT("Mod、语言或翻译草稿已更改。请刷新翻译请求。")),
		Row(QuorvelEditorTexts::Localization::StopPreviewShort, TEXT("停止预览")),
		Row(QuorvelEditorTexts::Localization::SwitchDraft, TEXT("先保存当前翻译更改吗？“是”保存；“否”放弃此草稿。")),
		Row(QuorvelEditorTexts::Localization::Targets, TEXT("Mod 目标语言")),
		Row(QuorvelEditorTexts::Localization::ToolFailed, TEXT("无法启动源包保存任务。请重试保存。")),
		Row(QuorvelEditorTexts::Localization::Translated, TEXT("已翻译")),
		Row(QuorvelEditorTexts::Localization::Translation, TEXT("译文")),
		Row(QuorvelEditorTexts::Localization::Untranslated, TEXT("未翻译")),
		Row(QuorvelEditorTexts::ModInfo::Author, TEXT("作者")),
		Row(QuorvelEditorTexts::ModInfo::ChooseCover, TEXT("选择封面…")),
		Row(QuorvelEditorTexts::ModInfo::ClearCover, TEXT("移除封面")),
		Row(QuorvelEditorTexts::ModInfo::Cover, TEXT("封面")),
		Row(QuorvelEditorTexts::ModInfo::CoverHint, TEXT("PNG，最大 2 MiB，2048 x 2048 像素。")),
		Row(QuorvelEditorTexts::ModInfo::Description, TEXT("设置此 Mod 在选择器和导出包中的显示方式。")),
		Row(QuorvelEditorTexts::ModInfo::Discard, TEXT("关闭而不保存对 Mod 信息的更改？")),
		Row(QuorvelEditorTexts::ModInfo::GameVersions, TEXT("支持的游戏版本")),
		Row(QuorvelEditorTexts::ModInfo::Identity, TEXT("Mod ID")),
		Row(QuorvelEditorTexts::ModInfo::MissingProject, TEXT("请先从选择器打开 Mod，再配置其信息。")),
		Row(QuorvelEditorTexts::ModInfo::Name, TEXT("Mod 名称")),
		Row(QuorvelEditorTexts::ModInfo::Ready, TEXT("更改将保存到此 Mod。其 ID 和源文件位置保持不变。")),
		Row(QuorvelEditorTexts::ModInfo::Required, TEXT("请输入 Mod 名称、作者、版本和至少一个支持的游戏版本。")),
		Row(QuorvelEditorTexts::ModInfo::Save, TEXT("保存更改")),
		Row(QuorvelEditorTexts::ModInfo::SaveFailed, TEXT("保存失败。你的更改仍保留在此；请查看任务通知或输出日志了解原因，然后重试。")),
		Row(QuorvelEditorTexts::ModInfo::Saved, TEXT("Mod 信息已保存。重新导出以更新之前导出的包。")),
		Row(QuorvelEditorTexts::ModInfo::Saving, TEXT("正在保存 Mod 信息…")),
		Row(QuorvelEditorTexts::ModInfo::Title, TEXT("Mod 基本信息")),
		Row(QuorvelEditorTexts::ModInfo::Version, TEXT("Mod 版本")),
		Row(QuorvelEditorTexts::ModInfo::VersionsHint, TEXT("用逗号分隔确切的游戏版本。这些是游戏版本，不是虚幻引擎版本。")),
		Row(QuorvelEditorTexts::ModInfo::WriteFailed, TEXT("无法写入 Mod 信息。请检查项目目录的权限。")),
		Row(QuorvelEditorTexts::PackagingPanel::AddSelected, TEXT("添加所选资产")),
		Row(QuorvelEditorTexts::PackagingPanel::All, TEXT("全部")),
		Row(QuorvelEditorTexts::PackagingPanel::AssetColumn, TEXT("资产 / 路径")),
		Row(QuorvelEditorTexts::PackagingPanel::Automatic, TEXT("自动")),
		Row(QuorvelEditorTexts::PackagingPanel::ChooseAssets, TEXT("请先在内容浏览器中选择资产。")),
		Row(QuorvelEditorTexts::PackagingPanel::ChooseRow, TEXT("选择一个资产以查看其来源和依赖项。")),
		Row(QuorvelEditorTexts::PackagingPanel::Count, TEXT("{0} 个可见资产。SDK / 游戏依赖项由游戏提供。刷新依赖项前请保存已编辑的资产。")),
		Row(QuorvelEditorTexts::PackagingPanel::DeliveryColumn, TEXT("打包")),
		Row(QuorvelEditorTexts::PackagingPanel::Description, TEXT("直接引用包括自动公开的类和手动添加的资产。它们的依赖项显示为间接引用。")),
		Row(QuorvelEditorTexts::PackagingPanel::Details, TEXT("引用详情")),
		Row(QuorvelEditorTexts::PackagingPanel::Direct, TEXT("直接引用")),
		Row(QuorvelEditorTexts::PackagingPanel::InGame, TEXT("由 SDK / 游戏提供")),
		Row(QuorvelEditorTexts::PackagingPanel::InMod, TEXT("包含在 Mod 中")),
		Row(QuorvelEditorTexts::PackagingPanel::Indirect, TEXT("间接引用")),
		Row(QuorvelEditorTexts::PackagingPanel::Manual, TEXT("手动")),
		Row(QuorvelEditorTexts::PackagingPanel::NoContract, TEXT("请先载入游戏 SDK。")),
		Row(QuorvelEditorTexts::PackagingPanel::ReferenceColumn, TEXT("引用")),
		Row(QuorvelEditorTexts::PackagingPanel::ReferencedBy, TEXT("被引用于")),
		Row(QuorvelEditorTexts::PackagingPanel::Refresh, TEXT("刷新")),
		Row(QuorvelEditorTexts::PackagingPanel::RemoveSelected, TEXT("移除手动引用")),
		Row(QuorvelEditorTexts::PackagingPanel::Search, TEXT("搜索资产名称或路径")),
		Row(QuorvelEditorTexts::PackagingPanel::Title, TEXT("打包内容")),
		Row(QuorvelEditorTexts::Resources::DeveloperPluginDownloaded, TEXT("游戏开发者插件已下载并通过验证。请在 UE 中保存并关闭此项目，然后从下载目录运行安装程序。请通过源代码管理更新源代码仓库。")),
		Row(QuorvelEditorTexts::Resources::DisablePlugin, TEXT("禁用")),
		Row(QuorvelEditorTexts::Resources::EnablePlugin, TEXT("启用")),
		Row(QuorvelEditorTexts::Resources::InstalledPluginScope, TEXT("当前游戏和 Mod 的已下载插件。启用状态按每个 Mod 分别保存。")),
		Row(QuorvelEditorTexts::Resources::InstalledPlugins, TEXT("已下载")),
		Row(QuorvelEditorTexts::Resources::NoDownloadedPlugins, TEXT("没有匹配的已下载插件。打开“在线插件”以查找并下载插件。")),
		Row(QuorvelEditorTexts::Resources::OnlinePlugins, TEXT("在线插件")),
		Row(QuorvelEditorTexts::Resources::OpenPluginDownload, TEXT("打开下载目录")),
		Row(QuorvelEditorTexts::Resources::PluginDisabled, TEXT("已禁用")),
		Row(QuorvelEditorTexts::Resources::PluginEnabled, TEXT("已启用")),
		Row(QuorvelEditorTexts::Resources::PluginManagementRestart, TEXT("插件更改将在保存并重启编辑器后生效。")),
		Row(QuorvelEditorTexts::Resources::UninstallPlugin, TEXT("卸载")),
		Row(QuorvelEditorTexts::ScenePlacement::NoContract, TEXT("SDK 授权不可用。")),
		Row(QuorvelEditorTexts::ScenePlacement::NoDestination, TEXT("请先选择可编辑的地图再放置 Actor。")),
		Row(QuorvelEditorTexts::ScenePlacement::ReadOnlyMap, TEXT("此地图为只读。请在可编辑的地图或当前 Mod 拥有的地图中放置 Actor。")),
	};
	// clang-format on

	std::atomic<bool> GRegistered{false};
}

// Gives the whole table in its written order, for callers that walk the rows. The view owns
// nothing and points into GRows, which lives as long as the module's static data, so it can be
// kept without a copy but must not outlive the module. The rows are const and cannot be edited
// through it.
TArrayView<const FQuorvelEditorTextRow> QuorvelEditorTextTable::Rows()
{
	// The count is taken from the array type at compile time, so a row added to GRows is covered
	// here, in Find and in Register without another edit.
	return TArrayView<const FQuorvelEditorTextRow>(GRows, UE_ARRAY_COUNT(GRows));
}

// Looks a row up by exact namespace and key. The result points into GRows, so the caller neither
// frees nor changes it. Both arguments must be given, terminated strings, since the comparison
// reads through them without a null test. An empty string is an ordinary value here and matches
// only a row whose field is empty as well.
const FQuorvelEditorTextRow* QuorvelEditorTextTable::Find(const TCHAR* Namespace, const TCHAR* Key)
{
	// A plain scan from the top, so the cost grows with the table, and a missing key costs a
	// comparison with each row. Should two rows share namespace and key, the earlier one is
	// returned. Inside the loop the variable Row hides the function Row above.
	for (const FQuorvelEditorTextRow& Row : GRows)
	{
		// Both parts must match, because a key identifies a text only within its namespace. The
		// comparison respects case: a key asked for as "title" does not find a row keyed "Title".
		// The key is compared only after the namespace has matched.
		if (FCString::Strcmp(Row.Namespace, Namespace) == 0 && FCString::Strcmp(Row.Key, Key) == 0)
		{
			return &Row;
		}
	}
	// Having no row is an ordinary result, so callers test for null before reading the row.
	return nullptr;
}

// Hands the table to the localization manager. Repeated calls cost one atomic exchange, so several
// start-up paths may call it without agreeing on who goes first. The manager uses registered data
// again when the language changes, so a language switch needs no second call.
void QuorvelEditorTextTable::Register()
{
	// exchange sets the flag and returns its former value in one step: the first caller gets false
	// and goes on, a later one gets true and leaves. If two threads arrive together, exactly one
	// of them sees false. A separate load and store could let both through. The flag is set before
	// the loop runs, so true means that registration has begun and not that it has finished; a
	// caller that needs the translations at once must not race the first call. Nothing here sets
	// the flag back.
	if (GRegistered.exchange(true))
	{
		return;
	}
	// One registration per row, in table order. Each pass builds its own Data, so the translations
	// of one row cannot carry over to the next.
	for (const FQuorvelEditorTextRow& Row : GRows)
	{
		// "en" names the language the native text is written in, so the English serves as the
		// source and needs no AddLocalizedString of its own. The Editor category marks these as
		// texts of the editor and not of the game, which keeps them apart from the game's
		// localization. Namespace and key must be those Make passes, or the translation is
		// registered under an identity no text asks for.
		FPolyglotTextData Data(ELocalizedTextSourceCategory::Editor, Row.Namespace, Row.Key, Row.English, TEXT("en"));
		// Covers the Simplified Chinese cultures. Unreal tries a culture's parents from the most
		// specific to the least, so "zh-Hans-CN" has no entry of its own here and resolves to this
		// one.
		Data.AddLocalizedString(TEXT("zh-Hans"), Row.Chinese);
		// The general entry catches Chinese cultures outside "zh-Hans". For "zh-Hant-TW" the
		// search ends at "zh" and finds the same Simplified wording; without this line such a
		// culture would show the English source. A separate Traditional translation would need its
		// own, more specific entry, which would then be found before this one.
		Data.AddLocalizedString(TEXT("zh"), Row.Chinese);
		// The second argument adds the display string at once. With false the row would be
		// registered but would wait for the next refresh of the localization data before it could
		// be shown, so an interface built right after Register could still appear in English.
		FTextLocalizationManager::Get().RegisterPolyglotTextData(Data, true);
	}
}

// Makes the localizable text for an identity without consulting GRows. An identity that has no row
// still gives a usable text, which shows its English source when no translation is found. The
// result keeps its namespace and key, so it can follow a change of the editor language, unlike a
// text from LocalizedLiteral.
FText QuorvelEditorTexts::Make(const FQuorvelTextId& Id)
{
	// The _Advanced form takes the namespace and key as run-time values. The LOCTEXT family of
	// macros needs literals at the place of use and could not be given the fields of Id.
	return FText::AsLocalizable_Advanced(Id.Namespace, Id.Key, Id.English);
}

// For wording that has no namespace and key of its own: the caller supplies both languages and
// gets one of them. The choice is made at the time of the call and is not revisited, so a text
// kept across a language change stays in the old language until the caller asks again. Both
// arguments should be complete texts, as neither is looked up or checked.
FText QuorvelEditorTextTable::LocalizedLiteral(const TCHAR* English, const TCHAR* Chinese)
{
	// Asks for the language and not the locale, as the two can be set apart in Unreal: an editor
	// in English with Chinese number formats gets English here. The prefix test accepts "zh",
	// "zh-Hans-CN" and "zh-Hant-TW" alike, in step with the general "zh" entry that Register adds;
	// "en-US" or "ja" gives English.
	const bool bChinese = FInternationalization::Get().GetCurrentLanguage()->GetName().StartsWith(TEXT("zh"), ESearchCase::IgnoreCase);
	// FromString attaches no localization identity, so the manager has nothing to translate later.
	// An empty Chinese argument is shown as an empty text; there is no fallback to the English
	// one.
	return FText::FromString(bChinese ? Chinese : English);
}
