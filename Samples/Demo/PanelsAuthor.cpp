// The headless Mod editor with a scripted author who works in the authoring panels, through the
// editor's own tabs, menus and windows once the editor is up:
//
//   0. makes and saves the Mod's default entry, which the sample's source leaves to the author;
//   1. Mod information: types the name, version and supported game versions, picks a PNG cover in
//      the file dialog and saves; one "set-mod-info" run writes them into the Mod;
//   2. packaging: saves a mesh of the Mod, selects it with a mesh of the SDK and chooses "Add to
//      packaging content" in the asset context menu; the tool applies the selection file and the
//      packaging panel shows the new list;
//   3. navigation: the SDK compatibility issues window lists a node of a Mod Blueprint and a
//      component in a map that is not open; each row opens its place;
//   4. resources: a resource source in a local folder whose releases are signed with the source's
//      Ed25519 key; the author lists it, tries a release changed after signing, then installs,
//      disables and uninstalls the plugin;
//   5. settings: sets the auto-save interval to 7 minutes and chooses Simplified Chinese.
//
// Started again with "-AuthorPanelsRestart", the author only reports the language the editor
// started in. Every observation prints one "Author: " line; the test that runs the editor judges
// them. The exit code is 0 once every step ran, 1 when one could not be carried out.
#include "AuthorHarness.h"

#include "BlueprintEditor.h"
#include "Components/StaticMeshComponent.h"
#include "ContentBrowserMenuContexts.h"
#include "ContentBrowserModule.h"
#include "Dom/JsonObject.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "Editor.h"
#include "Engine/Blueprint.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "Framework/Application/DialogScript.h"
#include "Framework/Docking/TabManager.h"
#include "Framework/Notifications/NotificationManager.h"
#include "Framework/Testing/WidgetHarness.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "Internationalization/Internationalization.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/Base64.h"
#include "Misc/CommandLine.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/EngineVersion.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "QuorvelEntry.h"
#include "QuorvelFiles.h"
#include "QuorvelSettings.h"
#include "Settings/EditorLoadingSavingSettings.h"
#include "Serialization/JsonSerializer.h"
#include "Subsystems/AssetEditorSubsystem.h"
#include "ToolMenus.h"
#include "UObject/Package.h"
#include "Widgets/Docking/SDockTab.h"
#include "Widgets/Input/SComboButton.h"
#include "Widgets/Input/SCulturePicker.h"
#include "Widgets/Notifications/SNotificationList.h"
#include "Widgets/SWindow.h"

#include "Editor/QuorvelAuthoringTabs.h"
#include "Editor/QuorvelEditorMenus.h"
#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelPackagingActions.h"
#include "Panels/QuorvelEditorSettings.h"
#include "Panels/QuorvelModInfo.h"
#include "Panels/QuorvelPackagingPanel.h"
#include "Panels/QuorvelResourceCenter.h"
#include "Panels/QuorvelResources.h"
#include "Editor/QuorvelModTaskRunner.h"
#include "Workspace/QuorvelModTool.h"
#include "Workspace/QuorvelSourceCheck.h"

#include <openssl/evp.h>

namespace
{
	using QuorvelAuthor::Say;
	using QuorvelAuthor::YesNo;

	// The _C at the end names the class a Blueprint generates, not the Blueprint asset itself;
	// NavigateToBlueprintNode loads it as a UClass to use it as a parent.
	constexpr const TCHAR* RulesClass = TEXT("/Game/Blueprints/BP_ArenaRules.BP_ArenaRules_C");
	constexpr const TCHAR* SdkMesh = TEXT("/Game/Props/SM_Crate.SM_Crate");

	// A file that cannot be read or parsed gives null and its error text is dropped. StringArray
	// and StringField both accept that null, so a missing file shows up as an empty value in the
	// printed line instead of stopping the run.
	TSharedPtr<FJsonObject> ReadJson(const FString& File)
	{
		TSharedPtr<FJsonObject> Object;
		FString Error;
		return QuorvelFiles::ReadJson(File, 1 << 20, Object, Error) ? Object : nullptr;
	}

	// Prints the field as one bracketed list: the values a and b give "[a, b]". A null object, a
	// missing field and an empty array all give "[]".
	FString StringArray(const TSharedPtr<FJsonObject>& Object, const TCHAR* Field)
	{
		TArray<FString> Values;
		if (Object.IsValid())
		{
			Object->TryGetStringArrayField(Field, Values);
		}
		return TEXT("[") + FString::Join(Values, TEXT(", ")) + TEXT("]");
	}

	// A missing field and an empty one both come back as an empty string, so a caller that
	// compares two fields has to rule out the case where both are absent.
	FString StringField(const TSharedPtr<FJsonObject>& Object, const TCHAR* Field)
	{
		FString Value;
		if (Object.IsValid())
		{
			Object->TryGetStringField(Field, Value);
		}
		return Value;
	}

	// Maps a package name to its file on disk, which works only for a package under a mounted root
	// such as /Game or the Mod's own plugin root.
	FString PackageFile(const UPackage* Package, const FString& Extension)
	{
		return FPackageName::LongPackageNameToFilename(Package->GetName(), Extension);
	}

	template <typename PanelType>
	TSharedPtr<PanelType> OpenTab(const TCHAR* TabId)
	{
		// Invoking a tab that is already open brings it back instead of making a second one, so a
		// step may call this again on each tick while it waits for its panel. The cast is not
		// checked: PanelType has to be the widget class that the tab of this id holds.
		const TSharedPtr<SDockTab> Tab = FGlobalTabmanager::Get()->TryInvokeTab(FTabId(TabId));
		return Tab.IsValid() ? StaticCastSharedPtr<PanelType>(Tab->GetContent()) : nullptr;
	}

	// The Ed25519 key of the resource source: the catalogue carries its public key, each release a
	// signature of the release file's bytes.
	class FSourceKey
	{
	public:
		// Key stays null when any part of the key generation fails. The constructor reports
		// nothing; PublicKey and Sign then return empty strings. The context is needed only for
		// the generation and is freed on both paths, as OpenSSL accepts null there.
		FSourceKey()
		{
			EVP_PKEY_CTX* Context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
			if (Context == nullptr || EVP_PKEY_keygen_init(Context) != 1 || EVP_PKEY_keygen(Context, &Key) != 1)
			{
				Key = nullptr;
			}
			EVP_PKEY_CTX_free(Context);
		}
		~FSourceKey() { EVP_PKEY_free(Key); }
		// The class owns the raw key and frees it in its destructor, so a copy would free the same
		// key twice.
		FSourceKey(const FSourceKey&) = delete;
		FSourceKey& operator=(const FSourceKey&) = delete;

		FString PublicKey() const
		{
			// A raw Ed25519 public key is 32 bytes long. Length goes in as the room in the buffer
			// and comes back as the bytes written, and 32 bytes make 44 characters of Base64.
			uint8 Bytes[32];
			size_t Length = sizeof(Bytes);
			return Key != nullptr && EVP_PKEY_get_raw_public_key(Key, Bytes, &Length) == 1 ? FBase64::Encode(Bytes, uint32(Length)) : FString();
		}
		FString Sign(const FString& Text) const
		{
			// The signature covers the UTF-8 bytes of the text, while WriteRelease leaves the
			// encoding of the file to SaveStringToFile. The two byte sequences are the same for
			// plain ASCII, so the release texts have to stay ASCII for the signature to match the
			// file.
			const FTCHARToUTF8 Message(*Text);
			uint8 Signature[64];
			size_t Length = sizeof(Signature);
			EVP_MD_CTX* Context = EVP_MD_CTX_new();
			// Ed25519 hashes the message itself, so the digest argument is null and the whole
			// message goes through the one-shot EVP_DigestSign; OpenSSL offers no update and final
			// calls for this key type. The && chain keeps a null key or context from reaching
			// OpenSSL. The signature is 64 bytes, or 88 characters of Base64.
			const bool bSigned = Key != nullptr && Context != nullptr && EVP_DigestSignInit(Context, nullptr, nullptr, nullptr, Key) == 1
				&& EVP_DigestSign(Context, Signature, &Length, reinterpret_cast<const uint8*>(Message.Get()), size_t(Message.Length())) == 1;
			EVP_MD_CTX_free(Context);
			return bSigned ? FBase64::Encode(Signature, uint32(Length)) : FString();
		}

	private:
		EVP_PKEY* Key = nullptr;
	};

	// Each tick runs the method of the current step, and a method that has to wait returns true
	// without moving on, so it is called again on the next tick. Actions and their results are
	// therefore split: one step clicks, a later one waits for the work to end and prints what it
	// finds. What a later step needs, such as the panels, the notification count and the made
	// objects, is kept in the fields.
	class FPanelsAuthor : public QuorvelAuthor::FScript
	{
	public:
		bool Tick(float) override
		{
			// This block runs on every tick of step 0, which repeats until the Mod information
			// panel has loaded, so it may only do what can be done twice. It reads the command
			// line here and not in a constructor, because main builds the author before it calls
			// RunEditor.
			if (Step == 0)
			{
				FParse::Value(FCommandLine::Get(), TEXT("QuorvelProject="), ModProject);
				ModFolder = FPaths::GetPath(ModProject);
				// The name of the Mod's folder serves as the root of its package paths: a project
				// file in a folder HelloArena gives packages such as /HelloArena/Meshes/SM_Rock.
				Plugin = FPaths::GetCleanFilename(ModFolder);
				Module = FQuorvelEditorModule::Get();
				if (Module == nullptr)
				{
					return Finish(TEXT("cannot go on: the authoring module is not loaded"));
				}
				// Checked before any step runs, so a restarted editor makes, types and saves
				// nothing and only reports what it finds.
				if (FParse::Param(FCommandLine::Get(), TEXT("AuthorPanelsRestart")))
				{
					return Restarted();
				}
			}
			// A step that waits for a tool run waits as long as the run takes; the test's time limit
			// ends an editor that never gets there.
			++WaitTicks;
			// Nine steps carry the five parts: 0 and 1 the Mod information, 2 and 3 packaging, 4
			// to 6 navigation, 7 the resources and 8 the settings. The order matters, since a
			// waiting step reads the fields that the step before it filled, as WaitForModInfo does
			// with ModInfo and IdBefore.
			switch (Step)
			{
			case 0:
				return EditModInfo();
			case 1:
				return WaitForModInfo();
			case 2:
				return AddToPackaging();
			case 3:
				return WaitForPackaging();
			case 4:
				return NavigateToBlueprintNode();
			case 5:
				return NavigateToComponent();
			case 6:
				return WaitForComponentSelection();
			case 7:
				return Resources();
			default:
				return ChangeSettings();
			}
		}

	private:
		// Either sign counts as busy: a tool run in progress, or a module that would not accept
		// another Mod action now.
		bool ModTaskRunning() const { return Module->GetModTaskRunner().IsRunning() || !Module->CanRunModAction(); }

		// The tool runs titled Title shown since Before, as "text (state)"; other work of the editor
		// (background saves and checks) has notifications of its own.
		static TArray<FString> RunsSince(int32 Before, const FString& Title, bool& bOutPending)
		{
			// Before is the length of the history taken just before the action, so the entries
			// from that index on are the newer ones. With 4 entries before a save, the search
			// starts at index 4, the fifth entry.
			const TArray<TSharedRef<SNotificationItem>>& Shown = FSlateNotificationManager::Get().GetHistory();
			TArray<FString> Runs;
			bOutPending = false;
			for (int32 Index = Before; Index < Shown.Num(); ++Index)
			{
				const FString Text = Shown[Index]->GetText().ToString();
				if (!Text.StartsWith(Title))
				{
					continue;
				}
				const SNotificationItem::ECompletionState State = Shown[Index]->GetCompletionState();
				// One pending run is enough to set the flag, whatever the other runs ended with,
				// so a caller can keep waiting until all the matching ones are over.
				bOutPending |= State == SNotificationItem::CS_Pending;
				Runs.Add(Text + (State == SNotificationItem::CS_Success ? TEXT(" (succeeded)") : State == SNotificationItem::CS_Fail ? TEXT(" (failed)") : TEXT(" (pending)")));
			}
			return Runs;
		}
		// The count comes first, as in "1: Save Mod information (succeeded)", so a run that never
		// started or started twice is visible in the line.
		static FString RunsText(const TArray<FString>& Runs) { return FString::FromInt(Runs.Num()) + TEXT(": ") + FString::Join(Runs, TEXT("; ")); }

		// 1. The Mod's information typed into its panel, with a cover of 32 x 16 pixels.
		bool EditModInfo()
		{
			// The step is repeated while the panel loads, and the flag keeps the later ticks from
			// making the entry Blueprint again in the same package.
			if (!bEntrySaved)
			{
				UPackage* Package = CreatePackage(*(TEXT("/") + Plugin + TEXT("/__QuorvelInternal/BP_ModEntry")));
				UBlueprint* Entry = FKismetEditorUtilities::CreateBlueprint(UQuorvelEntry::StaticClass(), Package, FName(TEXT("BP_ModEntry")), BPTYPE_Normal);
				if (Entry == nullptr)
				{
					return Finish(TEXT("cannot go on: the default entry could not be made"));
				}
				FKismetEditorUtilities::CompileBlueprint(Entry);
				bEntrySaved = UPackage::SavePackage(Package, Entry, RF_Standalone, *PackageFile(Package, FPackageName::GetAssetPackageExtension()));
				if (!bEntrySaved)
				{
					return Finish(TEXT("cannot go on: the default entry could not be saved"));
				}
				Say(TEXT("made and saved the Mod's default entry ") + Entry->GetPathName());
			}
			ModInfo = OpenTab<SQuorvelModInfo>(FQuorvelAuthoringTabs::ModInfo);
			// Loading takes place over later ticks, and typing starts only once the panel says it
			// is loaded. A tab that did not open is waited for in the same way, without a limit
			// here.
			if (!ModInfo.IsValid() || !ModInfo->IsLoaded())
			{
				return true;
			}
			// The picture lies beside the Mod's folder and not in it, so the cover.png that
			// WaitForModInfo reads inside the Mod cannot be this file itself.
			const FString Cover = FPaths::GetPath(ModFolder) / TEXT("Season Cover.png");
			const TArray<uint8> Png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 32, 0, 0, 0, 16, 8, 6, 0, 0, 0};
			FFileHelper::SaveArrayToFile(Png, *Cover);
			// Taken before the save rewrites project.json, so that WaitForModInfo can tell whether
			// the Mod kept its id.
			IdBefore = StringField(ReadJson(ModFolder / TEXT("project.json")), TEXT("id"));
			FWidgetHarness Panel(ModInfo.ToSharedRef());
			const auto Type = [&Panel](const TCHAR* Tag, const TCHAR* Text) {
				const TSharedPtr<SWidget> Field = Panel.FindByTag(Tag);
				return Field.IsValid() && Panel.TypeText(Field.ToSharedRef(), Text);
			};
			// The answer has to be in place before the click on ChooseCover below, which is what
			// asks for a file.
			FDialogScript::Get().AnswerFiles({Cover});
			const TSharedPtr<SWidget> ChooseCover = Panel.FindByTag(TEXT("Quorvel.Info.ChooseCover"));
			const TSharedPtr<SWidget> Save = Panel.FindByTag(TEXT("Quorvel.Info.Save"));
			// Counted before the click on Save, so that the notification of the save falls into
			// the range RunsSince looks at.
			NotificationsBefore = FSlateNotificationManager::Get().GetHistory().Num();
			// The conditions are evaluated from left to right and stop at the first failure, so
			// Save is clicked only after all three fields were typed and the cover was chosen.
			// Half-edited information is not saved.
			if (!Type(TEXT("Quorvel.Info.Name"), TEXT("Hello Arena Season")) || !Type(TEXT("Quorvel.Info.Version"), TEXT("1.3.0"))
				|| !Type(TEXT("Quorvel.Info.GameVersions"), TEXT("1.3.0, season-2")) || !ChooseCover.IsValid() || !Panel.Click(ChooseCover.ToSharedRef())
				|| !Save.IsValid() || !Panel.Click(Save.ToSharedRef()))
			{
				return Finish(TEXT("cannot go on: the Mod information could not be edited: ") + Panel.GetLastError());
			}
			Say(TEXT("Mod information: typed version 1.3.0 and game versions \"1.3.0, season-2\", chose a 32 x 16 PNG cover and saved"));
			return Next();
		}

		bool WaitForModInfo()
		{
			// Both have to be over before the files are read: the panel's own saving and the
			// tool's run. Otherwise the lines below could describe files that are still being
			// written.
			if (ModInfo->IsSaving() || ModTaskRunning())
			{
				return true;
			}
			const TSharedPtr<FJsonObject> Info = ReadJson(ModFolder / TEXT("project.json"));
			TArray<uint8> Cover;
			FFileHelper::LoadFileToArray(Cover, *(ModFolder / TEXT("cover.png")));
			// Reads four bytes with the highest first, as PNG stores its numbers: 0, 0, 0, 32 give
			// 32. The width starts at byte 16 and the height at byte 20 of a PNG file. A cover too
			// short for the four bytes, or one that is missing, gives 0, so the line then says "0
			// x 0".
			const auto Dimension = [&Cover](int32 At) {
				return Cover.Num() < At + 4 ? 0u : (uint32(Cover[At]) << 24) | (uint32(Cover[At + 1]) << 16) | (uint32(Cover[At + 2]) << 8) | uint32(Cover[At + 3]);
			};
			TArray<FString> Left;
			// Lists the .json files directly in the Mod's folder and keeps the names that begin
			// with .mod-info-, so project.json and the like do not count.
			IFileManager::Get().FindFiles(Left, *ModFolder, TEXT(".json"));
			Left.RemoveAll([](const FString& Name) { return !Name.StartsWith(TEXT(".mod-info-")); });
			bool bPending = false;
			Say(TEXT("  \"Save Mod information\" runs: ") + RunsText(RunsSince(NotificationsBefore, TEXT("Save Mod information"), bPending)));
			Say(TEXT("  panel status: ") + ModInfo->GetStatusText().ToString());
			// The check for an empty IdBefore matters because two missing ids would compare as
			// equal and pass for a kept one.
			Say(FString::Printf(TEXT("  project.json: %s %s for %s, same id: %s"), *StringField(Info, TEXT("name")), *StringField(Info, TEXT("version")),
				*StringArray(Info, TEXT("supportedGameVersions")), YesNo(!IdBefore.IsEmpty() && StringField(Info, TEXT("id")) == IdBefore)));
			Say(FString::Printf(TEXT("  cover.png: %u x %u"), Dimension(16), Dimension(20)));
			Say(TEXT("  manifest.template.json version: ") + StringField(ReadJson(ModFolder / TEXT("manifest.template.json")), TEXT("version")));
			// The test compares this with the digest of project.json on disk.
			Say(TEXT("  .source-state.json sha256: ") + StringField(ReadJson(ModFolder / TEXT(".source-state.json")), TEXT("sha256")));
			Say(FString::Printf(TEXT("  .mod-info- files left: %d"), Left.Num()));
			return Next();
		}

		// 2. A mesh of the Mod and a mesh of the SDK selected; the context entry adds the Mod's only.
		bool AddToPackaging()
		{
			// The menu entry used below starts a Mod action, so the step waits until the module
			// accepts one.
			if (ModTaskRunning())
			{
				return true;
			}
			UObject* Crate = LoadObject<UObject>(nullptr, SdkMesh);
			if (Crate == nullptr)
			{
				return Finish(TEXT("cannot go on: the SDK's crate mesh did not load"));
			}
			// The package path decides which mesh belongs to the Mod: the rock lies under the
			// plugin's root, the crate under /Game.
			UPackage* Package = CreatePackage(*(TEXT("/") + Plugin + TEXT("/Meshes/SM_Rock")));
			// SavePackage below is given RF_Standalone as the flag that marks what to save, so the
			// mesh has to carry it. The flag also keeps the mesh from being garbage collected
			// while nothing else refers to it.
			UStaticMesh* Rock = NewObject<UStaticMesh>(Package, FName(TEXT("SM_Rock")), RF_Public | RF_Standalone);
			if (!UPackage::SavePackage(Package, Rock, RF_Standalone, *PackageFile(Package, FPackageName::GetAssetPackageExtension())))
			{
				return Finish(TEXT("cannot go on: the rock mesh could not be saved"));
			}
			Packaging = OpenTab<SQuorvelPackagingPanel>(FQuorvelAuthoringTabs::Packaging);
			if (!Packaging.IsValid())
			{
				return Finish(TEXT("cannot go on: the packaging tab did not open"));
			}
			// The state before the action, printed so that it can be compared with the same two
			// lists after the run in WaitForPackaging.
			Say(TEXT("packaging: the panel shows ") + Packaging->GetStatusText().ToString() + TEXT(", the project lists ")
				+ StringArray(ReadJson(ModProject), TEXT("additionalAssets")));

			UContentBrowserAssetContextMenuContext* Context = NewObject<UContentBrowserAssetContextMenuContext>();
			// The selection reaches the menu through its context object, so it has to be filled
			// before the menu is generated from it.
			Context->SelectedObjects = {Rock, Crate};
			const TSharedPtr<UToolMenu> Menu = UToolMenus::Get()->GenerateMenu(FContentBrowserModule::AssetContextMenuName, FToolMenuContext(Context));
			const FToolMenuEntry* Entry = Menu.IsValid() ? Menu->FindEntry(TEXT("Quorvel"), TEXT("QuorvelAddPackaging")) : nullptr;
			if (Entry == nullptr)
			{
				return Finish(TEXT("cannot go on: the asset context menu has no packaging entry"));
			}
			// Replaces the count of the Mod information step, whose runs were already reported,
			// and is taken before the entry runs.
			NotificationsBefore = FSlateNotificationManager::Get().GetHistory().Num();
			const FString Label = Entry->Label.Get().ToString();
			if (!Menu->ExecuteEntry(TEXT("Quorvel"), TEXT("QuorvelAddPackaging")))
			{
				return Finish(TEXT("cannot go on: the packaging entry did not run"));
			}
			Say(TEXT("  selected ") + Rock->GetPathName() + TEXT(" and ") + Crate->GetPathName() + TEXT(", chose \"") + Label + TEXT("\""));
			return Next();
		}

		bool WaitForPackaging()
		{
			// The save's run may wait for the background save of the rock first.
			bool bPending = false;
			const TArray<FString> Runs = RunsSince(NotificationsBefore, TEXT("Save packaging content"), bPending);
			// An idle tool is not enough here, because the run may not have begun on the first
			// ticks after the click. The step goes on only when at least one run has been shown,
			// none is pending and the module is free again.
			if (Runs.IsEmpty() || bPending || ModTaskRunning())
			{
				return true;
			}
			const TSharedPtr<FJsonObject> Selection = ReadJson(FQuorvelPackagingActions::GetSelectionFile());
			const TSharedPtr<FJsonObject> Source = ReadJson(ModFolder / TEXT("project.json"));
			// Three places are compared from here on: the selection file, the Mod project, and the
			// list in the panel. They agree only if the run applied the selection and the panel
			// took up the result.
			Say(TEXT("  \"Save packaging content\" runs: ") + RunsText(Runs));
			Say(FString::Printf(TEXT("  %s: additionalAssets %s, name and version as in project.json: %s"),
				*FPaths::GetCleanFilename(FQuorvelPackagingActions::GetSelectionFile()), *StringArray(Selection, TEXT("additionalAssets")),
				YesNo(StringField(Selection, TEXT("name")) == StringField(Source, TEXT("name")) && StringField(Selection, TEXT("version")) == StringField(Source, TEXT("version")))));
			Say(TEXT("  the project lists ") + StringArray(ReadJson(ModProject), TEXT("additionalAssets")));
			TArray<FString> Listed;
			for (const TSharedPtr<FQuorvelPackagingItem>& Item : Packaging->GetVisibleItems())
			{
				Listed.Add(Item->PackagePath + (Item->bManual ? TEXT(" (manual)") : TEXT("")));
			}
			Say(TEXT("  the panel shows ") + Packaging->GetStatusText().ToString() + TEXT(": ") + FString::Join(Listed, TEXT(", ")));
			return Next();
		}

		// 3. The issues window of a check that found a Blueprint node and a map component to repair.
		bool NavigateToBlueprintNode()
		{
			UClass* Rules = LoadObject<UClass>(nullptr, RulesClass);
			if (Rules == nullptr)
			{
				return Finish(TEXT("cannot go on: the SDK's rules class did not load"));
			}
			Blueprint = FKismetEditorUtilities::CreateBlueprint(Rules, CreatePackage(*(TEXT("/") + Plugin + TEXT("/Gameplay/BP_Repair"))), FName(TEXT("BP_Repair")), BPTYPE_Normal);
			// A Blueprint without an event graph leaves Node null, and the check further down then
			// ends the step.
			if (Blueprint != nullptr && Blueprint->UbergraphPages.Num() > 0)
			{
				Node = Blueprint->UbergraphPages[0]->CreateIntermediateNode<UEdGraphNode>();
				Blueprint->UbergraphPages[0]->AddNode(Node, false, false);
			}
			// The world is made in a package of the Mod and is not opened in the editor, which
			// lets the next step show that a click on an issue opens its map.
			UWorld* Map = UWorld::CreateWorld(EWorldType::Editor, false, FName(TEXT("Side")), CreatePackage(*(TEXT("/") + Plugin + TEXT("/Maps/Side"))));
			Actor = Map != nullptr ? Map->SpawnActor<AStaticMeshActor>(AStaticMeshActor::StaticClass(), FTransform()) : nullptr;
			if (Node == nullptr || Actor == nullptr)
			{
				return Finish(TEXT("cannot go on: the Blueprint node or the map's actor could not be made"));
			}
			// No check runs here: the step writes the report itself. The first issue names a
			// Blueprint and the guid of a node in it; the second has no guid and names a component
			// by its full object path together with a field. Their order matters, as the rows are
			// clicked by index.
			const FString Report = FString::Printf(TEXT(R"({"status": "incompatible", "issues": [
				{"code": "QV4524", "message": "the Blueprint does not compile", "assetPath": "%s", "nodeGuid": "%s", "field": ""},
				{"code": "QV4524", "message": "referenced resource is missing", "assetPath": "%s", "nodeGuid": "", "field": "StaticMesh"}]})"),
				*Blueprint->GetPathName(), *Node->NodeGuid.ToString(), *Actor->GetStaticMeshComponent()->GetPathName());
			FFileHelper::SaveStringToFile(Report, *(ModFolder / QuorvelSDKCompatibility::ReportFile), FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM);
			// The report has to be on disk by now, since the two issues expected in the window are
			// the ones written to it.
			Module->ShowModCompatibilityIssues();
			const TSharedPtr<SWindow> Window = QuorvelSDKCompatibility::GetIssuesWindow();
			if (!Window.IsValid())
			{
				return Finish(TEXT("cannot go on: the issues window did not open"));
			}
			FWidgetHarness Harness(Window.ToSharedRef());
			// The rows are kept in a field because NavigateToComponent clicks the second one on a
			// later tick. The check for exactly two rows below is also what makes index 1 valid
			// there.
			IssueRows = Harness.FindAllByTag(TEXT("Quorvel.CompatibilityIssue"));
			Say(FString::Printf(TEXT("navigation: the issues window \"%s\" lists %d issues"), *Window->GetTitle().ToString(), IssueRows.Num()));
			if (IssueRows.Num() != 2 || !Harness.Click(IssueRows[0]))
			{
				return Finish(TEXT("cannot go on: the first issue could not be clicked ") + Harness.GetLastError());
			}
			UAssetEditorSubsystem* Editors = GEditor->GetEditorSubsystem<UAssetEditorSubsystem>();
			// The search is told not to bring the editor to the front, so it does not add to what
			// the click did. The cast relies on a Blueprint being opened in the Blueprint editor.
			// If none was opened, the line reports that and the script still goes on.
			const FBlueprintEditor* Opened = static_cast<FBlueprintEditor*>(Editors->FindEditorForAsset(Blueprint, false));
			Say(FString::Printf(TEXT("  the first opened %s in the Blueprint editor with its node focused: %s"), *Blueprint->GetPathName(),
				YesNo(Opened != nullptr && Opened->GetLastJumpedToNode() == Node)));
			return Next();
		}

		bool NavigateToComponent()
		{
			// The open map and an empty selection are established before the click, so that a
			// changed map or a selected component afterwards can be put down to the navigation.
			const FString Before = GEditor->GetEditorWorld() != nullptr ? GEditor->GetEditorWorld()->GetOutermost()->GetName() : FString();
			GEditor->SelectNone(false, true);
			FWidgetHarness Harness(IssueRows[1]);
			if (!Harness.Click(IssueRows[1]))
			{
				return Finish(TEXT("cannot go on: the second issue could not be clicked ") + Harness.GetLastError());
			}
			UWorld* Now = GEditor->GetEditorWorld();
			const FString Opened = Now != nullptr ? Now->GetOutermost()->GetName() : FString(TEXT("none"));
			// Whether the component is selected already at this moment is only reported;
			// WaitForComponentSelection gives it more ticks.
			Say(FString::Printf(TEXT("  the second opened the map %s, which was not open before: %s; the component selected at once: %s"), *Opened, YesNo(Opened != Before),
				YesNo(GEditor->GetSelectedComponents().IsSelected(Actor->GetStaticMeshComponent()))));
			return Next();
		}

		bool WaitForComponentSelection()
		{
			if (!GEditor->GetSelectedComponents().IsSelected(Actor->GetStaticMeshComponent()))
			{
				// Unlike the waits for tool runs, this one is bounded. While WaitTicks is below 5
				// the || stops at its left side and the step is tried again; from 5 on, Finish is
				// called.
				return WaitTicks < 5 || Finish(TEXT("cannot go on: the component was never selected"));
			}
			Say(FString::Printf(TEXT("  on a later tick the component is selected: yes, its actor: %s"), YesNo(GEditor->GetSelectedActors().IsSelected(Actor))));
			return Next();
		}

		// 4. A local resource source: each action waits until the panel has been idle for a few
		// ticks (an operation's run is followed by a refresh run).
		bool Resources()
		{
			// The plan is empty only on the first call, so the tab is opened and the actions are
			// laid out once.
			if (ResourceActions.IsEmpty())
			{
				ResourceCenter = OpenTab<SQuorvelResourceCenter>(FQuorvelAuthoringTabs::Resources);
				if (!ResourceCenter.IsValid())
				{
					return Finish(TEXT("cannot go on: the resource center tab did not open"));
				}
				PlanResourceActions();
			}
			// A busy tick starts the count again, so three idle ticks in a row are needed. With
			// idle, idle, busy, idle, idle, idle the action runs on the sixth tick. This bridges
			// the short gap between an operation and the refresh that follows it.
			if (ResourceCenter->IsBusy())
			{
				IdleTicks = 0;
				return true;
			}
			if (++IdleTicks < 3)
			{
				return true;
			}
			// Checked after the idle wait, so the last action also gets its time to settle before
			// the script moves on to the settings.
			if (NextResourceAction == ResourceActions.Num())
			{
				return Next();
			}
			WaitTicks = 0;
			IdleTicks = 0;
			// The index moves on before the action is called, so each action runs once. Its result
			// becomes the result of the tick: true to go on, or what Finish returned when a button
			// could not be clicked.
			return ResourceActions[NextResourceAction++]();
		}

		// The downloaded rows as "id: installed, enabled".
		FString Downloaded() const
		{
			TArray<FString> Rows;
			for (const TSharedPtr<FJsonObject>& Row : ResourceCenter->GetInstalledRows())
			{
				Rows.Add(FString::Printf(TEXT("%s installed %s enabled %s"), *QuorvelResources::GetStringField(QuorvelResources::GetObjectField(Row, TEXT("resource")), TEXT("id")),
					YesNo(QuorvelResources::GetBoolField(Row, TEXT("installed"))), YesNo(QuorvelResources::GetBoolField(Row, TEXT("enabled")))));
			}
			return Rows.IsEmpty() ? TEXT("none") : FString::Join(Rows, TEXT("; "));
		}

		bool ClickRow(const TCHAR* Action)
		{
			// The harness is made anew for each click and so searches the panel as it is now. The
			// action completes the tag: "install" looks for Quorvel.Resources.Row.install. The
			// source offers a single plugin, so the tag needs no resource id.
			FWidgetHarness Harness(ResourceCenter.ToSharedRef());
			const TSharedPtr<SWidget> Button = Harness.FindByTag(FName(*(FString(TEXT("Quorvel.Resources.Row.")) + Action)));
			return (Button.IsValid() && Harness.Click(Button.ToSharedRef())) || Finish(FString::Printf(TEXT("cannot go on: no %s button: %s"), Action, *Harness.GetLastError()));
		}

		// Replaces the whole release file and leaves catalog.json alone, which is how the file and
		// its signature are made to disagree and to agree again.
		void WriteRelease(const FString& Bytes) const { FFileHelper::SaveStringToFile(Bytes, *(SourceFolder / TEXT("rig.zip"))); }

		// Only lays out the actions; Resources runs them one by one, with an idle wait before
		// each. Most of them first print the outcome of the action before and then start the next
		// operation, so a result is read only after the panel has settled.
		void PlanResourceActions()
		{
			ResourceActions.Add([this]() {
				Say(TEXT("resources: the panel made at start-up shows \"") + ResourceCenter->GetStatusText() + TEXT("\", downloaded: ") + Downloaded());
				SourceFolder = FPaths::GetPath(ModFolder) / TEXT("Resource Source");
				const FString Release = TEXT("rig tools 1.0");
				WriteRelease(Release);
				// The release is offered for the version of the running engine, for example "5.3"
				// on any 5.3 editor, so the catalogue does not tie the script to one engine
				// version. The signature is made over the same text that was just written to
				// rig.zip.
				FFileHelper::SaveStringToFile(FString::Printf(TEXT(R"({"catalog": {"publishers": [{"id": "acme", "name": "Acme"}]}, "resources": [
					{"id": "rig", "type": "plugin", "name": "Rig Tools", "publisherId": "acme", "releases": [
						{"id": "r1", "version": "1.0", "ueVersion": "%d.%d", "file": "rig.zip", "signature": "%s"}]}]})"),
						FEngineVersion::Current().GetMajor(), FEngineVersion::Current().GetMinor(), *Key.Sign(Release)),
					*(SourceFolder / TEXT("catalog.json")));
				// The public key travels in the source's settings, apart from the signatures in
				// catalog.json. This one source replaces the whole configured list, so the panel
				// has no other to ask, and it has to be set before the online view is shown.
				FQuorvelResourceSource Local;
				Local.SourceId = TEXT("local");
				Local.DisplayName = TEXT("Local");
				Local.ApiUrl = TEXT("file://") + SourceFolder;
				Local.PublicKey = Key.PublicKey();
				Local.bEnabled = true;
				GetMutableDefault<UQuorvelSettings>()->ResourceSources = {Local};
				ResourceCenter->ShowOnlineView();
				return true;
			});
			ResourceActions.Add([this]() {
				// The early catalogue may be applied in the same frame as the final one, so only the
				// final status is told here.
				Say(FString::Printf(TEXT("  Online plugins: %d source(s), %s"), ResourceCenter->GetSources().Num(), *ResourceCenter->GetStatusText()));
				// The catalogue still holds the signature of the first text, so from here on the
				// file no longer matches it.
				WriteRelease(TEXT("rig tools 1.0 with something added"));
				return ClickRow(TEXT("install"));
			});
			ResourceActions.Add([this]() {
				Say(TEXT("  install of a release changed after signing: ") + ResourceCenter->GetStatusText() + TEXT(", downloaded: ") + Downloaded());
				// Has to be the signed text to the last character. The signature then fits again
				// and the catalogue needs no rewriting.
				WriteRelease(TEXT("rig tools 1.0"));
				return ClickRow(TEXT("install"));
			});
			ResourceActions.Add([this]() {
				Say(TEXT("  install of the signed release: ") + ResourceCenter->GetStatusText() + TEXT(", downloaded: ") + Downloaded());
				// The buttons for disabling and uninstalling are looked for in this view, so it is
				// shown one action earlier and gets the idle wait to fill its rows.
				ResourceCenter->ShowDownloadedView();
				return true;
			});
			ResourceActions.Add([this]() { return ClickRow(TEXT("disable")); });
			ResourceActions.Add([this]() {
				Say(TEXT("  Downloaded, disabled: ") + Downloaded());
				return ClickRow(TEXT("uninstall"));
			});
			ResourceActions.Add([this]() {
				TArray<FString> Left;
				// Counts the files directly in the folder; subfolders are neither counted nor
				// searched.
				IFileManager::Get().FindFiles(Left, *(FPaths::ProjectSavedDir() / TEXT("Quorvel/ResourceCenter")), TEXT("*"));
				Say(FString::Printf(TEXT("  uninstalled: %s, downloaded: %s, working files left: %d"), *ResourceCenter->GetStatusText(), *Downloaded(), Left.Num()));
				return true;
			});
		}

		// 5. The auto-save interval and the editor language, through the settings panel.
		bool ChangeSettings()
		{
			const TSharedPtr<SQuorvelEditorSettings> Settings = OpenTab<SQuorvelEditorSettings>(FQuorvelAuthoringTabs::EditorSettings);
			if (!Settings.IsValid())
			{
				return Finish(TEXT("cannot go on: the settings tab did not open"));
			}
			FWidgetHarness Harness(Settings.ToSharedRef());
			// Each page is opened by its tab before its fields are looked up. The auto-save page
			// comes first and the language last, so the interval is typed before the editor's
			// language changes.
			const TSharedPtr<SWidget> AutoSavePage = Harness.FindByTag(TEXT("Quorvel.Settings.Tab1"));
			if (!AutoSavePage.IsValid() || !Harness.Click(AutoSavePage.ToSharedRef()))
			{
				return Finish(TEXT("cannot go on: the auto-save page could not be opened ") + Harness.GetLastError());
			}
			const TSharedPtr<SWidget> Interval = Harness.FindByTag(TEXT("AutoSaveTimeMinutes"));
			if (!Interval.IsValid() || !Harness.TypeText(Interval.ToSharedRef(), TEXT("7")))
			{
				return Finish(TEXT("cannot go on: the auto-save interval could not be typed ") + Harness.GetLastError());
			}
			// Reads the ini file afresh from disk and not through the loaded configuration, so the
			// printed value shows what was really written. If the key is not there, Minutes stays
			// empty.
			FConfigFile OnDisk;
			OnDisk.Read(GEditorPerProjectIni);
			FString Minutes;
			OnDisk.GetString(TEXT("/Script/UnrealEd.EditorLoadingSavingSettings"), TEXT("AutoSaveTimeMinutes"), Minutes);
			Say(TEXT("settings: typed 7 into the auto-save interval; ") + FPaths::GetCleanFilename(GEditorPerProjectIni)
				+ TEXT(" on disk holds AutoSaveTimeMinutes=") + Minutes + TEXT(" in [/Script/UnrealEd.EditorLoadingSavingSettings]"));

			const TSharedPtr<SWidget> LanguagePage = Harness.FindByTag(TEXT("Quorvel.Settings.Tab0"));
			if (!LanguagePage.IsValid() || !Harness.Click(LanguagePage.ToSharedRef()))
			{
				return Finish(TEXT("cannot go on: the language page could not be opened ") + Harness.GetLastError());
			}
			const TSharedPtr<SWidget> Combo = Harness.FindByTag(TEXT("Quorvel.Settings.Language"));
			if (!Combo.IsValid())
			{
				return Finish(TEXT("cannot go on: the language page could not be opened ") + Harness.GetLastError());
			}
			const TSharedRef<SComboButton> Language = StaticCastSharedRef<SComboButton>(Combo.ToSharedRef());
			// The picker is the content of the drop-down, so it is opened before the search for
			// the picker.
			Language->SetIsOpen(true);
			const TSharedPtr<SCulturePicker> Picker = StaticCastSharedPtr<SCulturePicker>(FWidgetHarness(Language).FindByType(TEXT("SCulturePicker")));
			TSharedPtr<SWidget> List;
			int32 Chinese = INDEX_NONE;
			TArray<FString> Offered;
			if (Picker.IsValid())
			{
				for (int32 Index = 0; Index < Picker->GetEntries().Num(); ++Index)
				{
					Offered.Add(Picker->GetEntries()[Index]->GetName());
					// Keeps the position of zh-Hans among the offered cultures: with en and
					// zh-Hans offered it becomes 1. It stays INDEX_NONE when the culture is not
					// offered.
					Chinese = Offered.Last() == TEXT("zh-Hans") ? Index : Chinese;
				}
				for (const TSharedRef<SWidget>& Widget : FWidgetHarness(Picker.ToSharedRef()).Walk())
				{
					// Takes the first list view found in the picker and keeps it. Only the start
					// of the type name is compared, since the name of a templated widget goes on
					// with its item type.
					List = !List.IsValid() && Widget->GetTypeAsString().StartsWith(TEXT("SListView")) ? TSharedPtr<SWidget>(Widget) : List;
				}
			}
			// Printed before the check below, so the offered languages are on record even when
			// zh-Hans cannot be chosen.
			Say(TEXT("  the language list offers ") + FString::Join(Offered, TEXT(", ")));
			// The index found among the picker's entries is used as the row in its list, which
			// holds as long as the list shows the entries in that order.
			if (!List.IsValid() || Chinese == INDEX_NONE || !Harness.SelectItem(List.ToSharedRef(), Chinese))
			{
				return Finish(TEXT("cannot go on: zh-Hans could not be chosen ") + Harness.GetLastError());
			}
			Say(TEXT("  chose zh-Hans: the editor's language is now ") + FInternationalization::Get().GetCurrentLanguage()->GetName());
			return Done(TEXT("done"));
		}

		// The editor started again on the same workspace.
		bool Restarted()
		{
			// The menu is generated but no entry is run. The label is read because it shows the
			// language the menu texts came up in, next to the culture name; without the entry the
			// label is printed empty.
			const TSharedPtr<UToolMenu> Menu = UToolMenus::Get()->GenerateMenu(FQuorvelEditorMenus::ModMenu, FToolMenuContext());
			const FToolMenuEntry* Entry = Menu.IsValid() ? Menu->FindEntry(TEXT("QuorvelManagement"), TEXT("ConfigureQuorvelInfo")) : nullptr;
			Say(TEXT("restarted: the editor starts in ") + FInternationalization::Get().GetCurrentLanguage()->GetName() + TEXT(", the Mod menu offers \"")
				+ (Entry != nullptr ? Entry->Label.Get().ToString() : FString()) + TEXT("\""));
			// The class defaults hold what the editor loaded from its configuration at start-up,
			// so this shows whether the interval typed in the earlier session was taken up.
			Say(FString::Printf(TEXT("  the auto-save interval is %s minutes"), *FString::FromInt(GetDefault<UEditorLoadingSavingSettings>()->AutoSaveTimeMinutes)));
			return Done(TEXT("done"));
		}

		FQuorvelEditorModule* Module = nullptr;
		bool bEntrySaved = false;
		FString ModProject;
		FString ModFolder;
		FString Plugin;
		// Shared by the two parts that start tool runs: EditModInfo and AddToPackaging each set it
		// just before their click, and the step after each reads it.
		int32 NotificationsBefore = 0;
		FString IdBefore;
		TSharedPtr<SQuorvelModInfo> ModInfo;
		TSharedPtr<SQuorvelPackagingPanel> Packaging;
		UBlueprint* Blueprint = nullptr;
		UEdGraphNode* Node = nullptr;
		AStaticMeshActor* Actor = nullptr;
		TArray<TSharedRef<SWidget>> IssueRows;
		TSharedPtr<SQuorvelResourceCenter> ResourceCenter;
		TArray<TFunction<bool()>> ResourceActions;
		int32 NextResourceAction = 0;
		int32 IdleTicks = 0;
		// Made together with the author and kept for its whole life, so the signature in the
		// catalogue and the public key in the source's settings come from the same pair. A new run
		// of the program has a new key.
		FSourceKey Key;
		FString SourceFolder;
	};
}

int main(int ArgC, char** ArgV)
{
	// The author is built before the editor starts, so its constructor may not use anything of the
	// engine; generating the key needs only OpenSSL.
	FPanelsAuthor Author;
	return QuorvelAuthor::RunEditor(ArgC, ArgV, TEXT("PanelsAuthor"), Author);
}
