/*
 * Authenticates the files of an SDK folder and records in a load scope which files and packages
 * were proven. Trust runs in a chain: the receipt holds the inventory's digest, the inventory
 * holds the digest of each listed file, and the descriptor, itself a listed file, holds the
 * digests of plugin payloads. Each step relies on what earlier ones put into the scope's Files
 * (full path to digest) and Packages (name to header file), so their order matters. The same Files
 * map is hashed again later to detect changes. Failures return false with a reason in OutError.
 */
#include "Workspace/QuorvelSDKCompilerFiles.h"
#include "Common/QuorvelEngineJson.h"
#include "Common/QuorvelLinkFreeTree.h"
#include "Workspace/QuorvelSDKCompilerLoadScope.h"
#include "Common/QuorvelEditorPaths.h"
#include "Workspace/QuorvelSDKOffline.h"

#include "QuorvelFiles.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Interfaces/IPluginManager.h"
#include "Misc/Char.h"
#include "Misc/CoreMisc.h"
#include "Misc/CString.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"

#include <cmath>

namespace
{
	using namespace QuorvelSDKOffline;
	using QuorvelEditorPaths::NormalizeDirectory;
	using QuorvelAssetPolicy::FailBaseline;

	// A package on disk: its header and the siblings of the same base name, in this order.
	const TCHAR* const SegmentExtensions[] = {TEXT("uasset"), TEXT("umap"), TEXT("uexp"), TEXT("ubulk"), TEXT("uptnl")};

	// One inventory object and the paths it may list. A path needs to meet just one of the three
	// lists, and an empty list matches nothing.
	struct FListableRule
	{
		const TCHAR* Object;
		TArray<const TCHAR*> Exact;
		TArray<const TCHAR*> Prefixes;
		TArray<const TCHAR*> Suffixes;
	};

	// Which paths each object of the inventory may list; "restartFiles" holds what only a restart
	// of the editor picks up.
	const FListableRule& ListableRule(int32 Index)
	{
		// AuthenticateListedFiles walks these entries by index with a fixed bound of 2, so a
		// further entry needs that bound raised as well.
		static const FListableRule Rules[] = {
			{TEXT("files"),
				{TEXT("sdk.json"), TEXT("Doc/GameInfo.json"), TEXT("Config/DefaultGame.ini"), TEXT("Config/DefaultEditor.ini"), TEXT("Config/DefaultInput.ini")},
				{TEXT("Content/"), TEXT("Resources/"), TEXT("Saved/Quorvel/Contract/"), TEXT("Saved/Quorvel/Dependencies/")},
				{}},
			{TEXT("restartFiles"),
				{TEXT("QuorvelSDK.uproject"), TEXT("Config/DefaultEngine.ini"), TEXT("Config/DefaultEditorPerProjectUserSettings.ini")},
				{},
				{TEXT(".dll"), TEXT(".uplugin"), TEXT("/UnrealEditor.modules")}},
		};
		return Rules[Index];
	}

	// Compares without regard to case. For example, "config/defaultgame.ini" is listable under
	// "files" by its exact entry, while "Config/Other.ini" meets no entry of either object and
	// makes the authentication fail.
	bool IsListable(const FListableRule& Rule, const FString& Path)
	{
		for (const TCHAR* Exact : Rule.Exact)
		{
			if (Path.Equals(Exact, ESearchCase::IgnoreCase))
			{
				return true;
			}
		}
		for (const TCHAR* Prefix : Rule.Prefixes)
		{
			if (Path.StartsWith(Prefix, ESearchCase::IgnoreCase))
			{
				return true;
			}
		}
		for (const TCHAR* Suffix : Rule.Suffixes)
		{
			if (Path.EndsWith(Suffix, ESearchCase::IgnoreCase))
			{
				return true;
			}
		}
		return false;
	}

	// Expects the extension without its dot, as FPaths::GetExtension gives it by default and as
	// SegmentExtensions spells it.
	bool IsHeaderExtension(const FString& Extension)
	{
		return Extension.Equals(TEXT("uasset"), ESearchCase::IgnoreCase) || Extension.Equals(TEXT("umap"), ESearchCase::IgnoreCase);
	}

	bool DigestsMatch(const FString& A, const FString& B)
	{
		return A.Equals(B, ESearchCase::IgnoreCase);
	}

	// A file that cannot be read counts as a mismatch; the read error is dropped because callers
	// report their own reason.
	bool FileHashesTo(const FString& Path, const FString& Expected)
	{
		FString Digest;
		FString Ignored;
		return QuorvelFiles::Sha256File(Path, Digest, Ignored) && DigestsMatch(Digest, Expected);
	}

	bool EqualsIgnoringCase(const TCHAR* Text, int32 Length, const TCHAR* Word)
	{
		// Text may run on past Length, as it points into a longer path, so the word's length is
		// compared first. Without that, "CONTENT" cut to 3 characters and "CON" could not be told
		// from a mere prefix match.
		return FCString::Strlen(Word) == Length && FCString::Strnicmp(Text, Word, Length) == 0;
	}

	// Windows reserves these names in any folder and in any case, so a path holding one could open
	// a device instead of a file.
	bool IsDeviceName(const TCHAR* BaseName, int32 Length)
	{
		static const TCHAR* const Devices[] = {TEXT("CON"), TEXT("PRN"), TEXT("AUX"), TEXT("NUL"), TEXT("CONIN$"), TEXT("CONOUT$")};
		for (const TCHAR* Device : Devices)
		{
			if (EqualsIgnoringCase(BaseName, Length, Device))
			{
				return true;
			}
		}
		// Only a digit from 1 to 9 after the three letters makes a port name: "COM1" and "lpt9"
		// match here, "COM0" and "COM10" do not.
		if (Length != 4 || BaseName[3] < TEXT('1') || BaseName[3] > TEXT('9'))
		{
			return false;
		}
		return EqualsIgnoringCase(BaseName, 3, TEXT("COM")) || EqualsIgnoringCase(BaseName, 3, TEXT("LPT"));
	}

	// One non-empty path component, Length characters at Component, read in place.
	bool IsSafeComponent(const TCHAR* Component, int32 Length)
	{
		// Windows drops dots and spaces at the end of a name, so "a.dll." would reach the same
		// file as "a.dll" under a second spelling and slip past the duplicate check. Reading the
		// last character needs Length to be at least 1.
		if (Component[Length - 1] == TEXT('.') || FChar::IsWhitespace(Component[0]) || FChar::IsWhitespace(Component[Length - 1]))
		{
			return false;
		}
		int32 BaseLength = Length;
		for (int32 Index = 0; Index < Length; ++Index)
		{
			const TCHAR Char = Component[Index];
			if (Char < 32 || Char == 127 || Char == TEXT('<') || Char == TEXT('>') || Char == TEXT('|') || Char == TEXT('"') || Char == TEXT('*') || Char == TEXT('?'))
			{
				return false;
			}
			// The base name ends at the first dot, since Windows takes a device name with any
			// extension for the device. "nul.tar.gz" gives BaseLength 3 and is refused as "nul"; a
			// name without a dot is compared whole.
			if (Char == TEXT('.') && BaseLength == Length)
			{
				BaseLength = Index;
			}
		}
		return !IsDeviceName(Component, BaseLength);
	}

	// FPaths::IsUnderDirectory for two paths that are already normalized full paths (the engine's
	// conversion gives them back unchanged): a prefix without regard to case, ending at a folder.
	bool IsUnderNormalized(const FString& Path, const FString& Directory)
	{
		// The character after the prefix decides. With Directory "C:/SDK", the path "C:/SDK2/a"
		// has the prefix but '2' at index 6, so it is outside, while "C:/SDK/a" has '/' there. The
		// equal-length test comes first, which keeps the index within the text.
		return Path.StartsWith(Directory, ESearchCase::IgnoreCase)
			&& (Path.Len() == Directory.Len() || Directory.EndsWith(TEXT("/")) || Path[Directory.Len()] == TEXT('/'));
	}

	// ResolveSdkFile under the normalized Root with the link checks of one tree over it, so that a
	// folder is walked once however many listed files it holds.
	bool ResolveSdkFileIn(FQuorvelLinkFreeTree& Tree, const FString& Root, const FString& RelativePath, FString& OutFullPath, FString& OutError)
	{
		// OutFullPath is written before the checks, so it holds a path even when the result is
		// false; use it only after success.
		OutFullPath = NormalizeDirectory(Root + TEXT("/") + RelativePath);
		if (!IsSafeSdkRelativePath(RelativePath) || !IsUnderNormalized(OutFullPath, Root) || !Tree.IsLinkFreeFile(OutFullPath))
		{
			return FailBaseline(OutError, CompilerReason::UnsafeSource + RelativePath);
		}
		return true;
	}

	// The names in each folder, read once: a package's siblings are looked for among them, and only
	// a name that is there is asked about on its own.
	class FFolderNames
	{
	public:
		// The names in Folder (compared without regard to case); unset when the folder cannot be
		// listed, so the caller asks about each entry itself.
		const TOptional<TSet<FString>>& NamesIn(const FString& Folder)
		{
			// The result refers to a value inside the map. A later call may add an entry and move
			// the values, so a caller must finish with one folder's names before asking for the
			// next.
			if (const TOptional<TSet<FString>>* Known = Listed.Find(Folder))
			{
				return *Known;
			}
			TSet<FString> Names;
			const bool bListed = IFileManager::Get().IterateDirectory(*Folder, [&Names](const TCHAR* Entry, bool) {
				Names.Add(FPaths::GetCleanFilename(Entry));
				return true;
			});
			// A failed listing is stored too, as an unset value, so the folder is not listed
			// again. Unset differs from an empty set, which states that the folder holds no names.
			return Listed.Add(Folder, bListed ? TOptional<TSet<FString>>(MoveTemp(Names)) : TOptional<TSet<FString>>());
		}

	private:
		TMap<FString, TOptional<TSet<FString>>> Listed;
	};

	// Step of the authentication: the receipt and the inventory it seals. OutReceiptSha256 is the
	// receipt's own raw digest.
	bool ReadSealedInventory(const FString& ReceiptPath, const FString& InventoryPath, TSharedPtr<FJsonObject>& OutInventory, FString& OutFilesSha256,
		FString& OutReceiptSha256, FString& OutError)
	{
		TSharedPtr<FJsonObject> Receipt;
		FString Ignored;
		FString InventorySha256;
		double FormatVersion = 0;
		// The inventory's digest comes from the same read that parses it, and must equal the
		// receipt's filesSha256 before any of its fields is used. FString's != ignores case, so
		// the hexadecimal letters may be in either case.
		if (!QuorvelFiles::ReadJson(ReceiptPath, CompilerManifestMaxBytes, Receipt, Ignored, nullptr, &OutReceiptSha256)
			|| !QuorvelEngineJson::GetString(*Receipt, TEXT("filesSha256"), OutFilesSha256) || !IsSha256Hex(OutFilesSha256)
			|| !QuorvelFiles::ReadJson(InventoryPath, CompilerManifestMaxBytes, OutInventory, Ignored, nullptr, &InventorySha256)
			|| InventorySha256 != OutFilesSha256 || !QuorvelEngineJson::GetNumber(*OutInventory, TEXT("formatVersion"), FormatVersion) || FormatVersion != 1.0)
		{
			return FailBaseline(OutError, CompilerReason::ManifestChanged);
		}
		return true;
	}

	// Step of the authentication: every listed file of both objects hashes to its listed digest.
	bool AuthenticateListedFiles(FQuorvelSDKCompilerLoadScope& Scope, FQuorvelLinkFreeTree& Tree, const FJsonObject& Inventory, FString& OutError)
	{
		// Shared by both objects and keyed in lower case: a path listed twice fails, whether under
		// "files" and "restartFiles" or as "Content/A.uasset" and "content/a.uasset", which name
		// one file on Windows.
		TSet<FString> Seen;
		for (int32 RuleIndex = 0; RuleIndex < 2; ++RuleIndex)
		{
			const FListableRule& Rule = ListableRule(RuleIndex);
			const TSharedPtr<FJsonObject>* Listed = nullptr;
			// The member limit is applied to each object separately, before any of its files is
			// hashed.
			if (Inventory.GetFieldType(Rule.Object) != EJson::Object || !Inventory.TryGetObjectField(Rule.Object, Listed)
				|| (*Listed)->Values.Num() > MaxCompilerManifestMembers)
			{
				return FailBaseline(OutError, CompilerReason::InvalidManifest);
			}
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Entry : (*Listed)->Values)
			{
				const FString& Path = Entry.Key;
				FString Digest;
				FString Resolved;
				FString Ignored;
				FString LowerPath = Path.ToLower();
				// The tests run from cheap to costly: form of the digest, duplicates, allowed
				// location, link checks, and only then the hash of the whole file. Resolved is
				// filled by ResolveSdkFileIn, so FileHashesTo has to stay after it.
				const bool bListed = Entry.Value.IsValid() && Entry.Value->Type == EJson::String && Entry.Value->TryGetString(Digest) && IsSha256Hex(Digest)
					&& !Seen.Contains(LowerPath) && IsListable(Rule, Path) && ResolveSdkFileIn(Tree, Scope.SdkRoot, Path, Resolved, Ignored)
					&& FileHashesTo(Resolved, Digest);
				if (!bListed)
				{
					return FailBaseline(OutError, CompilerReason::SourceMismatch + Path);
				}
				Seen.Add(MoveTemp(LowerPath));
				// The key is the normalized full path. Later steps look files up by that form, so
				// they must build their paths through the same normalization.
				Scope.Files.Add(Resolved, Digest);
			}
		}
		return true;
	}

	// Step of the authentication: the descriptor and the Contract description, read again and
	// checked against their authenticated digests, so the content used is the content hashed.
	bool ReadAuthenticatedMetadata(const FQuorvelSDKCompilerLoadScope& Scope, TSharedPtr<FJsonObject>& OutDescriptor, TSharedPtr<FJsonObject>& OutDescription,
		FString& OutError)
	{
		// Built as the keys of Scope.Files are, so the lookup finds the entries that
		// AuthenticateListedFiles added.
		const FString DescriptorPath = NormalizeDirectory(Scope.SdkRoot / TEXT("sdk.json"));
		const FString DescriptionPath = NormalizeDirectory(Scope.SdkRoot / TEXT("Saved/Quorvel/Contract/api.json"));
		const FString* DescriptorSha256 = Scope.Files.Find(DescriptorPath);
		const FString* DescriptionSha256 = Scope.Files.Find(DescriptionPath);
		// Both files have to be in the inventory; otherwise there is no digest to hold the second
		// read against.
		if (DescriptorSha256 == nullptr || DescriptionSha256 == nullptr)
		{
			return FailBaseline(OutError, CompilerReason::MetadataNotAuthenticated);
		}
		FString Ignored;
		FString ReadDescriptorSha256;
		FString ReadDescriptionSha256;
		if (!QuorvelFiles::ReadJson(DescriptorPath, CompilerManifestMaxBytes, OutDescriptor, Ignored, nullptr, &ReadDescriptorSha256)
			|| !DigestsMatch(ReadDescriptorSha256, *DescriptorSha256)
			|| !QuorvelFiles::ReadJson(DescriptionPath, ContractDescriptionMaxBytes, OutDescription, Ignored, nullptr, &ReadDescriptionSha256)
			|| !DigestsMatch(ReadDescriptionSha256, *DescriptionSha256))
		{
			return FailBaseline(OutError, CompilerReason::MetadataChanged);
		}
		return true;
	}

	// Step of the authentication: every listed header under a mounted root becomes a package.
	bool RecordMountedPackages(FQuorvelSDKCompilerLoadScope& Scope, TArray<FString>& OutPackageFiles, FString& OutError)
	{
		static const TPair<const TCHAR*, const TCHAR*> Mounts[] = {
			{TEXT("Content/"), TEXT("/Game/")},
			{TEXT("Saved/Quorvel/Dependencies/Quorvel/"), TEXT("/Quorvel/")},
		};
		TArray<FString> Headers;
		for (const TPair<FString, FString>& Entry : Scope.Files)
		{
			if (IsHeaderExtension(FPaths::GetExtension(Entry.Key)))
			{
				Headers.Add(Entry.Key);
			}
		}
		const FString RootFolder = Scope.SdkRoot + TEXT("/");
		for (const FString& Header : Headers)
		{
			// A file resolved below the root is its relative path behind the root's text, as the
			// engine's conversion makes it; anything else goes through that conversion.
			FString Relative = Header;
			if (Header.StartsWith(RootFolder, ESearchCase::CaseSensitive))
			{
				Relative.RightChopInline(RootFolder.Len());
			}
			else if (!FPaths::MakePathRelativeTo(Relative, *RootFolder))
			{
				return FailBaseline(OutError, CompilerReason::PackageEscapes);
			}
			FString PackageName;
			for (const TPair<const TCHAR*, const TCHAR*>& Mount : Mounts)
			{
				// The matched prefix is replaced by its mount root and the extension is cut with
				// its dot. "Content/Maps/A.umap" leaves "Maps/A.umap", loses 4 + 1 characters and
				// becomes "/Game/Maps/A".
				if (Relative.StartsWith(Mount.Key, ESearchCase::IgnoreCase))
				{
					const FString Rest = Relative.RightChop(FCString::Strlen(Mount.Key));
					PackageName = Mount.Value + Rest.LeftChop(FPaths::GetExtension(Rest).Len() + 1);
					break;
				}
			}
			// A listed header outside both mounts, such as one under "Resources/", fails the whole
			// authentication instead of being skipped.
			if (PackageName.IsEmpty())
			{
				return FailBaseline(OutError, CompilerReason::NoMount + Relative);
			}
			// "A.uasset" and "A.umap" in one folder give the same package name, so the second of
			// them is refused as a duplicate.
			if (!RecordCompilerPackage(Scope, PackageName, Header, OutError))
			{
				return false;
			}
			OutPackageFiles.Add(Header);
		}
		return true;
	}

	// An entry of that name that is disabled, or whose "Enabled" is not a boolean, is passed over
	// and the search goes on; one enabled entry is enough. A descriptor without a "plugins" array
	// enables nothing.
	bool IsEnabledInSdk(const FJsonObject& Descriptor, const FString& PluginName)
	{
		const TArray<TSharedPtr<FJsonValue>>* Plugins = nullptr;
		if (Descriptor.GetFieldType(TEXT("plugins")) != EJson::Array || !Descriptor.TryGetArrayField(TEXT("plugins"), Plugins))
		{
			return false;
		}
		for (const TSharedPtr<FJsonValue>& Value : *Plugins)
		{
			const TSharedPtr<FJsonObject>* Plugin = nullptr;
			FString Name;
			if (Value.IsValid() && Value->Type == EJson::Object && Value->TryGetObject(Plugin) && QuorvelEngineJson::GetString(**Plugin, TEXT("Name"), Name)
				&& Name.Equals(PluginName, ESearchCase::IgnoreCase) && (*Plugin)->GetFieldType(TEXT("Enabled")) == EJson::Boolean
				&& (*Plugin)->GetBoolField(TEXT("Enabled")))
			{
				return true;
			}
		}
		return false;
	}

	// An enabled engine plugin, loaded from the engine, whose content folder inside the engine's
	// plugins folder holds the package: the engine's own content, nothing to record.
	bool IsEnginePluginPackage(const FString& PluginName, const FString& PackagePath)
	{
		// A false result is no error by itself: RecordApiPackages then looks for the package among
		// the SDK's own payloads.
		const TSharedPtr<IPlugin> Plugin = IPluginManager::Get().FindPlugin(PluginName);
		if (!Plugin.IsValid() || Plugin->GetLoadedFrom() != EPluginLoadedFrom::Engine || !Plugin->IsEnabled())
		{
			return false;
		}
		FString File;
		if (!FPackageName::DoesPackageExist(PackagePath, &File))
		{
			return false;
		}
		const FString FullFile = NormalizeDirectory(File);
		const FString ContentDir = NormalizeDirectory(Plugin->GetContentDir());
		// Both containments are needed: the first ties the file to this plugin, the second ties
		// the plugin's content to the engine's folder, so content from elsewhere still has to be
		// authenticated as a payload.
		return QuorvelFiles::IsRegularPath(FullFile) && FPaths::IsUnderDirectory(FullFile, ContentDir)
			&& FPaths::IsUnderDirectory(ContentDir, NormalizeDirectory(FPaths::EnginePluginsDir()));
	}

	// A plugin package that the SDK ships as a payload: every existing segment authenticated, one header.
	bool RecordPluginPayload(FQuorvelSDKCompilerLoadScope& Scope, const FJsonObject& Descriptor, const FString& PluginName, const FString& PackagePath,
		TArray<FString>& OutPackageFiles, FString& OutError)
	{
		// The 2 stands for the slashes around the plugin's name. For "Foo" and "/Foo/Bar/Baz", 5
		// characters are cut, which leaves "Bar/Baz" and gives "Plugins/Foo/Content/Bar/Baz".
		const FString Base = TEXT("Plugins/") + PluginName + TEXT("/Content/") + PackagePath.RightChop(PluginName.Len() + 2);
		FString Header;
		for (const TCHAR* Extension : SegmentExtensions)
		{
			const FString Relative = Base + TEXT(".") + Extension;
			const FString Full = NormalizeDirectory(Scope.SdkRoot / Relative);
			// A segment that is not on disk is simply skipped, as a package need not have all of
			// them; the lack of a header is caught after the loop.
			if (!IFileManager::Get().FileExists(*Full))
			{
				continue;
			}
			if (!AuthenticatePluginPayload(Scope, Descriptor, Relative, OutError))
			{
				return false;
			}
			if (IsHeaderExtension(Extension))
			{
				// A uasset and a umap of one base name would both claim this package, and nothing
				// here could choose between them.
				if (!Header.IsEmpty())
				{
					return FailBaseline(OutError, CompilerReason::AmbiguousHeader);
				}
				Header = Full;
			}
		}
		FString Ignored;
		if (Header.IsEmpty() || !RecordCompilerPackage(Scope, PackagePath, Header, Ignored))
		{
			return FailBaseline(OutError, CompilerReason::PluginSourceMissing + PackagePath);
		}
		OutPackageFiles.Add(Header);
		return true;
	}

	// Step of the authentication: every package the Contract describes lies in an authenticated
	// root, an engine plugin or an authenticated plugin payload of the SDK.
	bool RecordApiPackages(FQuorvelSDKCompilerLoadScope& Scope, const FJsonObject& Descriptor, const FJsonObject& Description, TArray<FString>& OutPackageFiles,
		FString& OutError)
	{
		const TArray<TSharedPtr<FJsonValue>>* Policies = nullptr;
		if (Description.GetFieldType(TEXT("assetPolicies")) != EJson::Array || !Description.TryGetArrayField(TEXT("assetPolicies"), Policies)
			|| Policies->Num() > MaxCompilerManifestMembers)
		{
			return FailBaseline(OutError, CompilerReason::ApiListMissing);
		}
		for (const TSharedPtr<FJsonValue>& Value : *Policies)
		{
			const TSharedPtr<FJsonObject>* Policy = nullptr;
			FString PackagePath;
			if (!Value.IsValid() || Value->Type != EJson::Object || !Value->TryGetObject(Policy) || !QuorvelEngineJson::GetString(**Policy, TEXT("packagePath"), PackagePath)
				|| !FPackageName::IsValidLongPackageName(PackagePath))
			{
				return FailBaseline(OutError, CompilerReason::InvalidApiPackage);
			}
			// Nothing is recorded for these roots here: RecordMountedPackages has already taken
			// the listed headers of the first two, and /Engine/ belongs to the engine.
			if (PackagePath.StartsWith(TEXT("/Game/"), ESearchCase::IgnoreCase) || PackagePath.StartsWith(TEXT("/Quorvel/"), ESearchCase::IgnoreCase)
				|| PackagePath.StartsWith(TEXT("/Engine/"), ESearchCase::IgnoreCase))
			{
				continue;
			}
			TArray<FString> Parts;
			// Culling empty parts drops the one before the leading slash, so "/Foo/Bar" gives
			// "Foo" and "Bar", and Parts[0] is the plugin's name.
			PackagePath.ParseIntoArray(Parts, TEXT("/"), true);
			if (Parts.Num() < 2 || Parts[0].StartsWith(TEXT("QV_"), ESearchCase::IgnoreCase) || !QuorvelFiles::IsModuleName(Parts[0]))
			{
				return FailBaseline(OutError, CompilerReason::InvalidPluginPackage);
			}
			const FString& PluginName = Parts[0];
			if (!IsEnabledInSdk(Descriptor, PluginName))
			{
				return FailBaseline(OutError, CompilerReason::PluginNotEnabled + PackagePath);
			}
			// Asked before the payload, so an engine plugin's package needs no copy in the SDK.
			if (IsEnginePluginPackage(PluginName, PackagePath))
			{
				continue;
			}
			if (!RecordPluginPayload(Scope, Descriptor, PluginName, PackagePath, OutPackageFiles, OutError))
			{
				return false;
			}
		}
		return true;
	}

	// Step of the authentication: no segment of a recorded package lies beside it unlisted.
	bool RefuseUnlistedSegments(const FQuorvelSDKCompilerLoadScope& Scope, const TArray<FString>& PackageFiles, FString& OutError)
	{
		// Packages often share a folder, so its names are read once for this pass and not probed
		// five times for each package.
		FFolderNames Folders;
		for (const FString& File : PackageFiles)
		{
			const FString Folder = FPaths::GetPath(File);
			const FString BaseName = FPaths::GetBaseFilename(File);
			const TOptional<TSet<FString>>& Names = Folders.NamesIn(Folder);
			for (const TCHAR* Extension : SegmentExtensions)
			{
				const FString Name = BaseName + TEXT(".") + Extension;
				// A name absent from a successful listing needs no further question. When the
				// listing failed, every segment goes on to the file test below.
				if (Names.IsSet() && !Names.GetValue().Contains(Name))
				{
					continue;
				}
				const FString Segment = Folder / Name;
				// Both conditions matter: a segment in Scope.Files has been authenticated, and a
				// name may belong to a folder, which FileExists does not count.
				if (!Scope.Files.Contains(Segment) && IFileManager::Get().FileExists(*Segment))
				{
					return FailBaseline(OutError, CompilerReason::UnlistedSegment + Segment);
				}
			}
		}
		return true;
	}
}

// Runs on the game thread only. Scope is filled step by step and is not cleared on failure, so
// after a false result it may hold part of the files and packages and must not be used.
bool QuorvelSDKOffline::AuthenticateCompilerFiles(FQuorvelSDKCompilerLoadScope& Scope, const FString& SdkRoot, FString& OutError, EQuorvelLoadScopeHook Hook)
{
	check(IsInGameThread());
	Scope.SdkRoot = NormalizeDirectory(SdkRoot);
	if (!QuorvelFiles::IsRegularPath(SdkRoot) || !IFileManager::Get().DirectoryExists(*Scope.SdkRoot))
	{
		return FailBaseline(OutError, CompilerReason::UnsafeRoot);
	}
	FQuorvelLinkFreeTree Tree(Scope.SdkRoot);
	FString ReceiptPath;
	FString InventoryPath;
	if (!ResolveSdkFileIn(Tree, Scope.SdkRoot, TEXT("Doc/SDK_Receipt.json"), ReceiptPath, OutError)
		|| !ResolveSdkFileIn(Tree, Scope.SdkRoot, TEXT("Doc/SDK_Files.json"), InventoryPath, OutError))
	{
		return false;
	}
	TSharedPtr<FJsonObject> Inventory;
	FString FilesSha256;
	FString ReceiptSha256;
	if (!ReadSealedInventory(ReceiptPath, InventoryPath, Inventory, FilesSha256, ReceiptSha256, OutError)
		|| !AuthenticateListedFiles(Scope, Tree, *Inventory, OutError))
	{
		return false;
	}
	TSharedPtr<FJsonObject> Descriptor;
	TSharedPtr<FJsonObject> Description;
	if (!ReadAuthenticatedMetadata(Scope, Descriptor, Description, OutError))
	{
		return false;
	}
	// The inventory cannot list these two, as no rule admits their paths. They are added by hand
	// so that VerifyCompilerSourcesUnchanged covers them as well.
	Scope.Files.Add(InventoryPath, FilesSha256);
	Scope.Files.Add(ReceiptPath, ReceiptSha256);
	TArray<FString> PackageFiles;
	// RefuseUnlistedSegments comes last because it needs the headers gathered by both recorders
	// and the payload segments that RecordApiPackages adds to Scope.Files.
	if (!RecordMountedPackages(Scope, PackageFiles, OutError) || !RecordApiPackages(Scope, *Descriptor, *Description, PackageFiles, OutError)
		|| !RefuseUnlistedSegments(Scope, PackageFiles, OutError))
	{
		return false;
	}
	// The hook is bound only once everything has passed, so a failed authentication leaves it
	// unbound by this call.
	if (Hook == EQuorvelLoadScopeHook::Bound)
	{
		Scope.BindOverrideHook();
	}
	return true;
}

// Uses a fresh tree, so link checks made during the authentication are not reused. Every file in
// the scope is hashed in full, which makes the cost grow with the size of the SDK; the first file
// that differs or cannot be read ends the pass.
bool QuorvelSDKOffline::VerifyCompilerSourcesUnchanged(const FQuorvelSDKCompilerLoadScope& Scope, FString& OutError)
{
	FQuorvelLinkFreeTree Tree(Scope.SdkRoot);
	for (const TPair<FString, FString>& Entry : Scope.Files)
	{
		if (!Tree.IsLinkFreeFile(Entry.Key) || !FileHashesTo(Entry.Key, Entry.Value))
		{
			return FailBaseline(OutError, CompilerReason::SourceChangedDuringLoading + Entry.Key);
		}
	}
	return true;
}

// Builds a tree for this one file. Code that resolves many files under one root should share a
// tree through ResolveSdkFileIn, or the folders are checked again for each.
bool QuorvelSDKOffline::ResolveSdkFile(const FString& Root, const FString& RelativePath, FString& OutFullPath, FString& OutError)
{
	const FString NormalizedRoot = NormalizeDirectory(Root);
	FQuorvelLinkFreeTree Tree(NormalizedRoot);
	return ResolveSdkFileIn(Tree, NormalizedRoot, RelativePath, OutFullPath, OutError);
}

bool QuorvelSDKOffline::IsSafeSdkRelativePath(const FString& RelativePath)
{
	if (!QuorvelFiles::IsSafeRelativePath(RelativePath))
	{
		return false;
	}
	// The check above leaves only non-empty components between single slashes.
	const TCHAR* Text = *RelativePath;
	const int32 Length = RelativePath.Len();
	// For "Content/A.umap" the first component spans 0 to 7 and the next starts at 8. After the
	// last one, Start becomes Length + 1, which ends the loop.
	for (int32 Start = 0; Start < Length;)
	{
		int32 End = Start;
		while (End < Length && Text[End] != TEXT('/'))
		{
			++End;
		}
		if (!IsSafeComponent(Text + Start, End - Start))
		{
			return false;
		}
		Start = End + 1;
	}
	return true;
}

bool QuorvelSDKOffline::RecordCompilerPackage(FQuorvelSDKCompilerLoadScope& Scope, const FString& PackageName, const FString& HeaderFile, FString& OutError)
{
	if (!FPackageName::IsValidLongPackageName(PackageName) || PackageName.StartsWith(TEXT("/QV_"), ESearchCase::IgnoreCase))
	{
		return FailBaseline(OutError, CompilerReason::DuplicatePackage + PackageName);
	}
	// FName compares without regard to case, so "/Game/A" and "/Game/a" count as the same package.
	const FName Name(*PackageName);
	if (Scope.Packages.Contains(Name))
	{
		return FailBaseline(OutError, CompilerReason::DuplicatePackage + PackageName);
	}
	Scope.Packages.Add(Name, HeaderFile);
	return true;
}

bool QuorvelSDKOffline::AuthenticatePluginPayload(FQuorvelSDKCompilerLoadScope& Scope, const FJsonObject& SdkDescriptor, const FString& RelativePath, FString& OutError)
{
	// The descriptor files a payload under a digest of its relative path, with the extension kept.
	// The text hashed must therefore be the same relative path, forward slashes included, that the
	// descriptor's key was made from.
	const FString Key = TEXT("modules/") + QuorvelFiles::Sha256Text(RelativePath) + TEXT(".") + FPaths::GetExtension(RelativePath);
	const TSharedPtr<FJsonObject>* Payloads = nullptr;
	const TSharedPtr<FJsonObject>* Payload = nullptr;
	FString Sha256;
	double Bytes = -1;
	FString Resolved;
	FString Ignored;
	// The size must be a whole number within the limit before it is converted to int64 for the
	// comparison; 10.5 fails because its floor is 10. The file's size is compared before its hash,
	// so a file of the wrong length is refused without being read through.
	const bool bAuthentic = SdkDescriptor.GetFieldType(TEXT("files")) == EJson::Object && SdkDescriptor.TryGetObjectField(TEXT("files"), Payloads)
		&& (*Payloads)->GetFieldType(Key) == EJson::Object && (*Payloads)->TryGetObjectField(Key, Payload)
		&& QuorvelEngineJson::GetString(**Payload, TEXT("sha256"), Sha256) && IsSha256Hex(Sha256) && QuorvelEngineJson::GetNumber(**Payload, TEXT("bytes"), Bytes)
		&& Bytes >= 0 && Bytes <= double(MaxPluginPayloadBytes) && std::floor(Bytes) == Bytes && ResolveSdkFile(Scope.SdkRoot, RelativePath, Resolved, Ignored)
		&& IFileManager::Get().FileSize(*Resolved) == int64(Bytes) && FileHashesTo(Resolved, Sha256);
	if (!bAuthentic)
	{
		return FailBaseline(OutError, CompilerReason::PayloadCannotAuthenticate + RelativePath);
	}
	// Reached when the inventory already lists the file or when the Contract names the same plugin
	// package twice, since the first pass has added its segments.
	if (Scope.Files.Contains(Resolved))
	{
		return FailBaseline(OutError, CompilerReason::DuplicatePluginSource);
	}
	Scope.Files.Add(Resolved, Sha256);
	return true;
}

bool QuorvelSDKOffline::ReadEditorBuildId(FString& OutBuildId, FString& OutError)
{
	TSharedPtr<FJsonObject> Modules;
	FString Ignored;
	FString BuildId;
	// An empty BuildId is refused like an absent one, and OutBuildId is written only on success.
	if (!QuorvelFiles::ReadJson(FPaths::EngineDir() / TEXT("Binaries/Win64/UnrealEditor.modules"), EditorModulesMaxBytes, Modules, Ignored)
		|| !QuorvelEngineJson::GetString(*Modules, TEXT("BuildId"), BuildId) || BuildId.IsEmpty())
	{
		return FailBaseline(OutError, CompilerReason::BuildIdMissing);
	}
	OutBuildId = BuildId;
	return true;
}

// An SDK without the dependency folder is accepted and simply gets no mount. The mount point is
// registered for the whole process and is not removed here, so it outlasts the call.
bool QuorvelSDKOffline::MountCompilerDependencies(const FString& SdkRoot, FString& OutError)
{
	const FString MountFolder = NormalizeDirectory(SdkRoot + TEXT("/Saved/Quorvel/Dependencies/Quorvel"));
	// These checks come before the registration, because from then on the engine resolves
	// "/Quorvel/" packages to files in this folder.
	if (!QuorvelFiles::IsRegularPath(SdkRoot) || !IFileManager::Get().DirectoryExists(*SdkRoot)
		|| !FPaths::IsUnderDirectory(MountFolder, NormalizeDirectory(SdkRoot)) || !QuorvelFiles::IsRegularPath(MountFolder))
	{
		return FailBaseline(OutError, CompilerReason::UnsafeDependencyMount);
	}
	if (IFileManager::Get().DirectoryExists(*MountFolder))
	{
		FPackageName::RegisterMountPoint(TEXT("/Quorvel/"), MountFolder + TEXT("/"));
	}
	return true;
}
