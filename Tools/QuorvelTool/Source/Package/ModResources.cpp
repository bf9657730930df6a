/*
 * Lists the plugin releases that folder-based sources offer to a Mod, and installs, enables,
 * disables or uninstalls them. Spec rejects unusable arguments, then Run creates one FResourceRun,
 * which reads the context, loads state.json and branches on the action. Listings join source
 * catalogues, or their cached copies, with that state. The other actions look releases up by their
 * three ids, and those that alter the installed or enabled lists change State in memory and save
 * it before they report success. Installs are recorded per game, activation per Mod.
 */
#include "ModResources.h"

#include "Dom/JsonObject.h"
#include "HAL/FileManager.h"
#include "Misc/Base64.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "QuorvelFiles.h"
#include "Serialization/JsonSerializer.h"

#include <openssl/evp.h>

#include <string>

namespace
{
	constexpr int64 MaxContextBytes = 1024 * 1024;
	// Also the limit for state.json and for the cached catalogues, not just for a source's own
	// catalogue.
	constexpr int64 MaxCatalogBytes = 16 * 1024 * 1024;
	constexpr int64 MaxReleaseBytes = 256 * 1024 * 1024;
	const TCHAR* const OfficialSource = TEXT("quorvel.official");

	using FObject = TSharedPtr<FJsonObject>;

	std::string Utf8(const FString& Text)
	{
		return std::string(TCHAR_TO_UTF8(*Text));
	}

	// Missing fields, null objects and values of another type all give an empty string. The type
	// is checked first because TryGetStringField would also convert numbers and booleans to text.
	FString Str(const FObject& Object, const TCHAR* Key)
	{
		FString Value;
		if (Object.IsValid() && Object->HasTypedField<EJson::String>(Key))
		{
			Object->TryGetStringField(Key, Value);
		}
		return Value;
	}

	// True only for a real JSON true. The text "true" counts as false, although the engine's
	// getter alone would convert it.
	bool Bool(const FObject& Object, const TCHAR* Key)
	{
		bool bValue = false;
		return Object.IsValid() && Object->HasTypedField<EJson::Boolean>(Key) && Object->TryGetBoolField(Key, bValue) && bValue;
	}

	// Callers can chain lookups because the result is never null. An object that exists is shared
	// with its parent, so edits reach it; for a missing one a new, detached object is returned,
	// which has to be stored in the parent to have any effect.
	FObject Obj(const FObject& Object, const TCHAR* Key)
	{
		const TSharedPtr<FJsonObject>* Found = nullptr;
		if (Object.IsValid() && Object->HasTypedField<EJson::Object>(Key) && Object->TryGetObjectField(Key, Found) && Found && Found->IsValid())
		{
			return *Found;
		}
		return MakeShared<FJsonObject>();
	}

	// Elements that are not objects are skipped, so the result can be shorter than the JSON array.
	// The objects themselves are shared with the document, not copied.
	TArray<FObject> Objects(const FObject& Object, const TCHAR* Key)
	{
		TArray<FObject> Result;
		const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
		if (Object.IsValid() && Object->HasTypedField<EJson::Array>(Key) && Object->TryGetArrayField(Key, Values))
		{
			for (const TSharedPtr<FJsonValue>& Value : *Values)
			{
				const TSharedPtr<FJsonObject>* Element = nullptr;
				if (Value.IsValid() && Value->Type == EJson::Object && Value->TryGetObject(Element) && Element && Element->IsValid())
				{
					Result.Add(*Element);
				}
			}
		}
		return Result;
	}

	TArray<FString> Strings(const FObject& Object, const TCHAR* Key)
	{
		TArray<FString> Result;
		const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
		if (Object.IsValid() && Object->HasTypedField<EJson::Array>(Key) && Object->TryGetArrayField(Key, Values))
		{
			for (const TSharedPtr<FJsonValue>& Value : *Values)
			{
				FString Text;
				if (Value.IsValid() && Value->Type == EJson::String && Value->TryGetString(Text))
				{
					Result.Add(Text);
				}
			}
		}
		return Result;
	}

	TSharedPtr<FJsonValue> Value(const FObject& Object)
	{
		return MakeShared<FJsonValueObject>(Object);
	}

	FString ToText(const FObject& Object)
	{
		FString Text;
		FJsonSerializer::Serialize(Object.ToSharedRef(), TJsonWriterFactory<TCHAR, TPrettyJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Text;
	}

	// A release's identity: source, resource and version ids.
	struct FReleaseKey
	{
		FString Source;
		FString Resource;
		FString Version;
		// The form kept in the enabled lists and hashed for the install folder. ReplaceEnabled
		// relies on the version coming last, so changing the order or the separator would orphan
		// saved entries.
		FString Text() const { return Source + TEXT("\n") + Resource + TEXT("\n") + Version; }
		// FString's == ignores case, so ids that differ only in case match here.
		bool Matches(const FObject& Entry) const
		{
			return Str(Entry, TEXT("sourceId")) == Source && Str(Entry, TEXT("resourceId")) == Resource && Str(Entry, TEXT("versionId")) == Version;
		}
	};

	// One run: the context, the tool's state of the project and the sources as read.
	class FResourceRun
	{
	public:
		FResourceRun(const FToolArguments& InArguments, FToolOutput& InOutput) : Arguments(InArguments), Output(InOutput) {}

		// The order matters: the context gives the project, game and Mod, and from these come the
		// state folder and keys that LoadState and the actions use.
		EToolExit Run()
		{
			const FString Action = UTF8_TO_TCHAR(Arguments.Get("action").c_str());
			FString Error;
			if (!QuorvelFiles::ReadJson(UTF8_TO_TCHAR(Arguments.Get("context").c_str()), MaxContextBytes, Context, Error))
			{
				return Fail(TEXT("QV4920: the resource context is unreadable: ") + Error);
			}
			const FString Project = Str(Context, TEXT("project"));
			// The state folder is derived from this path, so a relative one would make it depend
			// on the working directory.
			if (Project.IsEmpty() || FPaths::IsRelative(Project))
			{
				return Fail(TEXT("QV4920: the resource context names no project"));
			}
			// The project's file name is dropped first: "/work/Demo/Demo.uproject" gives
			// "/work/Demo/Saved/Quorvel/Resources".
			StateDir = FPaths::GetPath(Project) / TEXT("Saved/Quorvel/Resources");
			GameId = Str(Context, TEXT("gameId"));
			ModKey = GameId + TEXT("/") + Str(Context, TEXT("modId"));
			LoadState();

			if (Action == TEXT("list"))
			{
				// A listing from the cache is written first, so a caller has rows to show while
				// the sources are read. The ready line follows the write, so whoever waits for it
				// finds the file in place.
				if (!Arguments.Get("progress-output").empty())
				{
					if (!Write(UTF8_TO_TCHAR(Arguments.Get("progress-output").c_str()), Catalogue(false), Error))
					{
						return Fail(Error);
					}
					Output.Info("RESOURCE_CATALOG_READY");
				}
				return Finish(Catalogue(true));
			}
			if (Action == TEXT("local"))
			{
				return Finish(Catalogue(false));
			}
			const FReleaseKey Key{UTF8_TO_TCHAR(Arguments.Get("source-id").c_str()), UTF8_TO_TCHAR(Arguments.Get("resource-id").c_str()),
				UTF8_TO_TCHAR(Arguments.Get("version-id").c_str())};
			if (Action == TEXT("install"))
			{
				return Install(Key);
			}
			if (Action == TEXT("uninstall"))
			{
				return Uninstall(Key);
			}
			// Spec lets six actions through and four are handled above, so anything that is not
			// "enable" here is "disable".
			return SetEnabled(Key, Action == TEXT("enable"));
		}

	private:
		// Reports an error twice: as an "error" field in the output file and as a coded
		// diagnostic. The result of the write is ignored, so the diagnostic still goes out when
		// the output file itself is what cannot be written.
		EToolExit Fail(const FString& Text)
		{
			const FObject Result = MakeShared<FJsonObject>();
			Result->SetStringField(TEXT("error"), Text);
			FString Ignored;
			Write(UTF8_TO_TCHAR(Arguments.Get("output").c_str()), Result, Ignored);
			FToolDiagnostic Diagnostic = QuorvelToolOutput::FromCodedText(Utf8(Text));
			Diagnostic.Stage = "resources";
			return Output.Fail(Diagnostic);
		}

		EToolExit Finish(const FObject& Result)
		{
			FString Error;
			// A failed write goes to Fail, which tries the same path once more with the error
			// object and does not come back here.
			return Write(UTF8_TO_TCHAR(Arguments.Get("output").c_str()), Result, Error) ? EToolExit::Success : Fail(Error);
		}

		static bool Write(const FString& Path, const FObject& Object, FString& OutError)
		{
			if (!QuorvelFiles::WriteUtf8Atomic(Path, ToText(Object), OutError))
			{
				// OutError holds the file helper's reason at this point and is wrapped with the
				// code and path.
				OutError = TEXT("QV4928: cannot write ") + Path + TEXT(": ") + OutError;
				return false;
			}
			return true;
		}

		FString StateFile() const { return StateDir / TEXT("state.json"); }
		// A source id is free text from the context; hashing it gives a file name without
		// separators or other characters a path cannot hold.
		FString CacheFile(const FString& SourceId) const { return StateDir / TEXT("Cache") / QuorvelFiles::Sha256Text(SourceId) + TEXT(".json"); }

		void LoadState()
		{
			FString Ignored;
			if (!QuorvelFiles::ReadJson(StateFile(), MaxCatalogBytes, State, Ignored))
			{
				// Having no state file yet is normal on the first run. State must not stay null,
				// since the setters below write to it directly.
				State = MakeShared<FJsonObject>();
			}
		}

		bool SaveState(FString& OutError) { return Write(StateFile(), State, OutError); }

		TArray<FObject> Installed() const { return Objects(State, TEXT("installed")); }

		// Returns a copy of the list; a change takes effect only through SetEnabledOf.
		TArray<FString> EnabledOf(const FString& Key) const { return Strings(Obj(State, TEXT("enabled")), *Key); }

		void SetEnabledOf(const FString& Key, const TArray<FString>& Releases)
		{
			FObject Enabled = Obj(State, TEXT("enabled"));
			TArray<TSharedPtr<FJsonValue>> Values;
			for (const FString& Release : Releases)
			{
				Values.Add(MakeShared<FJsonValueString>(Release));
			}
			Enabled->SetArrayField(Key, Values);
			// On the first activation Obj returned a detached object, so it is put back into State
			// here. An emptied list stays as an empty array under its Mod.
			State->SetObjectField(TEXT("enabled"), Enabled);
		}

		// Sees the current game's entries only and returns null when none matches. The result is
		// the very object held in State, which Uninstall relies on to drop it from the list.
		FObject FindInstalled(const FReleaseKey& Key) const
		{
			for (const FObject& Entry : Installed())
			{
				if (Str(Entry, TEXT("gameId")) == GameId && Key.Matches(Entry))
				{
					return Entry;
				}
			}
			return nullptr;
		}

		// The folder of a source whose address is local, else empty.
		static FString LocalFolder(const FString& ApiUrl)
		{
			FString Folder = ApiUrl;
			if (Folder.StartsWith(TEXT("file://"), ESearchCase::IgnoreCase))
			{
				Folder.RightChopInline(7);
			}
			// Relative paths and addresses with another scheme give an empty string, which
			// ReadSource reports as unreachable.
			return !Folder.IsEmpty() && !FPaths::IsRelative(Folder) && !Folder.Contains(TEXT("://")) ? Folder : FString();
		}

		// A disabled source is treated like an unknown one, so Install answers QV4923 for both.
		FObject FindSourceConfig(const FString& SourceId) const
		{
			for (const FObject& Source : Objects(Context, TEXT("resourceSources")))
			{
				if (Str(Source, TEXT("sourceId")) == SourceId && Bool(Source, TEXT("enabled")))
				{
					return Source;
				}
			}
			return nullptr;
		}

		// The source's catalogue document, or false with the reason.
		static bool ReadSource(const FObject& Config, FObject& OutCatalog, FString& OutError)
		{
			const FString Folder = LocalFolder(Str(Config, TEXT("apiUrl")));
			FString Reason;
			if (Folder.IsEmpty() || !QuorvelFiles::ReadJson(Folder / TEXT("catalog.json"), MaxCatalogBytes, OutCatalog, Reason))
			{
				OutError = TEXT("QV4923: source is not reachable: ") + Str(Config, TEXT("sourceId"));
				return false;
			}
			return true;
		}

		// An empty game list fits every game and an empty engine version fits every engine.
		// Otherwise the version must be equal as text: a release for "5.3" does not fit a context
		// with "5.3.2". OutReason is set on success too, because rows display it, and the game's
		// reason wins when both fail.
		bool IsCompatible(const FObject& Release, FString& OutReason) const
		{
			const FString Engine = Str(Context, TEXT("ueVersion"));
			const FString Wanted = Str(Release, TEXT("ueVersion"));
			const TArray<FString> Games = Strings(Release, TEXT("gameIds"));
			if (!Games.IsEmpty() && !Games.Contains(GameId))
			{
				OutReason = TEXT("Made for another game");
				return false;
			}
			if (!Wanted.IsEmpty() && Wanted != Engine)
			{
				OutReason = TEXT("Requires UE ") + Wanted;
				return false;
			}
			OutReason = TEXT("Compatible with UE ") + Engine;
			return true;
		}

		bool IsRecommended(const FReleaseKey& Key) const
		{
			for (const FObject& Reference : Objects(Context, TEXT("recommendedPlugins")))
			{
				if (Str(Reference, TEXT("sourceId")) == Key.Source && Str(Reference, TEXT("resourceId")) == Key.Resource
					&& Str(Reference, TEXT("versionId")) == Key.Version)
				{
					return true;
				}
			}
			return false;
		}

		// The resource without its releases, as rows carry it.
		static FObject ResourceOf(const FObject& Resource)
		{
			const FObject Copy = MakeShared<FJsonObject>();
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Resource->Values)
			{
				// Left in, the releases would repeat every version of the resource inside each row
				// and each installed entry. The copy is shallow: the remaining values are shared
				// with the catalogue.
				if (Field.Key != TEXT("releases"))
				{
					Copy->SetField(Field.Key, Field.Value);
				}
			}
			return Copy;
		}

		FObject MakeRow(const FString& SourceId, const FObject& Resource, const FObject& Release) const
		{
			const FReleaseKey Key{SourceId, Str(Resource, TEXT("id")), Str(Release, TEXT("id"))};
			FString Reason;
			const FObject Row = MakeShared<FJsonObject>();
			Row->SetStringField(TEXT("sourceId"), SourceId);
			Row->SetObjectField(TEXT("resource"), ResourceOf(Resource));
			Row->SetObjectField(TEXT("release"), Release);
			// This call also fills Reason, so it has to come before the "reason" field is set.
			Row->SetBoolField(TEXT("compatible"), IsCompatible(Release, Reason));
			Row->SetBoolField(TEXT("installed"), FindInstalled(Key).IsValid());
			// Enabled is a matter of this Mod, while installed above is one of the whole game, so
			// a release can be installed but not enabled here.
			Row->SetBoolField(TEXT("enabled"), EnabledOf(ModKey).Contains(Key.Text()));
			// This flag is the source's own recommendation; the next one comes from the
			// recommendedPlugins of the context.
			Row->SetBoolField(TEXT("recommended"), Bool(Release, TEXT("recommended")));
			Row->SetBoolField(TEXT("gameRecommended"), IsRecommended(Key));
			Row->SetStringField(TEXT("reason"), Reason);
			return Row;
		}

		// Every enabled source with its rows: read from its folder when bReach, else (or when it
		// cannot be reached) from the cache of its last listing.
		FObject Catalogue(bool bReach)
		{
			TArray<TSharedPtr<FJsonValue>> Sources;
			for (const FObject& Config : Objects(Context, TEXT("resourceSources")))
			{
				if (!Bool(Config, TEXT("enabled")))
				{
					continue;
				}
				const FString SourceId = Str(Config, TEXT("sourceId"));
				FObject Catalog;
				FString Error;
				bool bOffline = false;
				// Without bReach the source is not tried at all, so the cached rows are then not
				// marked offline. The mark and its error text appear only after a read that
				// failed.
				if (bReach && ReadSource(Config, Catalog, Error))
				{
					FString Ignored;
					// A failed cache write is ignored, as the catalogue just read is enough for
					// this listing.
					Write(CacheFile(SourceId), Catalog, Ignored);
				}
				else
				{
					bOffline = bReach;
					FString Ignored;
					if (!QuorvelFiles::ReadJson(CacheFile(SourceId), MaxCatalogBytes, Catalog, Ignored))
					{
						// A source with neither a reachable folder nor a cache is still listed,
						// with no rows.
						Catalog = MakeShared<FJsonObject>();
					}
				}
				const FObject Source = MakeShared<FJsonObject>();
				Source->SetStringField(TEXT("sourceId"), SourceId);
				Source->SetStringField(TEXT("displayName"), Str(Config, TEXT("displayName")));
				Source->SetBoolField(TEXT("official"), SourceId.Equals(OfficialSource, ESearchCase::IgnoreCase));
				Source->SetBoolField(TEXT("offline"), bOffline);
				Source->SetStringField(TEXT("error"), bOffline ? Error : FString());
				Source->SetObjectField(TEXT("catalog"), Obj(Catalog, TEXT("catalog")));
				TArray<TSharedPtr<FJsonValue>> Rows;
				for (const FObject& Resource : Objects(Catalog, TEXT("resources")))
				{
					for (const FObject& Release : Objects(Resource, TEXT("releases")))
					{
						Rows.Add(Value(MakeRow(SourceId, Resource, Release)));
					}
				}
				Source->SetArrayField(TEXT("rows"), Rows);
				Sources.Add(Value(Source));
			}
			TArray<TSharedPtr<FJsonValue>> InstalledRows;
			// These rows are built from the resource and release stored at install time, so an
			// installed plugin stays visible when its source is disabled, unreachable or no longer
			// offers that version.
			for (const FObject& Entry : Installed())
			{
				if (Str(Entry, TEXT("gameId")) == GameId)
				{
					InstalledRows.Add(Value(MakeRow(Str(Entry, TEXT("sourceId")), Obj(Entry, TEXT("resource")), Obj(Entry, TEXT("release")))));
				}
			}
			const FObject Result = MakeShared<FJsonObject>();
			Result->SetArrayField(TEXT("sources"), Sources);
			Result->SetArrayField(TEXT("installedRows"), InstalledRows);
			return Result;
		}

		static bool VerifySignature(const FString& PublicKey, const FString& Signature, const TArray<uint8>& Bytes)
		{
			TArray<uint8> Key, Signed;
			// An Ed25519 public key has 32 bytes and a signature 64; anything that does not decode
			// to these lengths fails before OpenSSL sees it.
			if (!FBase64::Decode(PublicKey, Key) || Key.Num() != 32 || !FBase64::Decode(Signature, Signed) || Signed.Num() != 64)
			{
				return false;
			}
			EVP_PKEY* Verifier = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, Key.GetData(), size_t(Key.Num()));
			EVP_MD_CTX* Digest = EVP_MD_CTX_new();
			const bool bVerified = Verifier && Digest && EVP_DigestVerifyInit(Digest, nullptr, nullptr, nullptr, Verifier) == 1
				&& EVP_DigestVerify(Digest, Signed.GetData(), size_t(Signed.Num()), Bytes.GetData(), size_t(Bytes.Num())) == 1;
			// Both free functions accept null, so this one exit also covers a failed allocation.
			EVP_MD_CTX_free(Digest);
			EVP_PKEY_free(Verifier);
			return bVerified;
		}

		// Works from the source's current catalogue, not the cache, so an unreachable source
		// cannot be installed from. All checks, including the signature, come before the first
		// file is written, and the state is changed last.
		EToolExit Install(const FReleaseKey& Key)
		{
			const FObject Config = FindSourceConfig(Key.Source);
			FObject Catalog;
			FString Error;
			if (!Config.IsValid())
			{
				return Fail(TEXT("QV4923: source is not reachable: ") + Key.Source);
			}
			if (!ReadSource(Config, Catalog, Error))
			{
				return Fail(Error);
			}
			FObject Resource, Release;
			for (const FObject& Candidate : Objects(Catalog, TEXT("resources")))
			{
				if (Str(Candidate, TEXT("id")) == Key.Resource)
				{
					for (const FObject& Version : Objects(Candidate, TEXT("releases")))
					{
						if (Str(Version, TEXT("id")) == Key.Version)
						{
							// The search runs on after a match, so the last one wins if ids
							// repeat. Both are set together to keep the release paired with its
							// own resource.
							Resource = Candidate;
							Release = Version;
						}
					}
				}
			}
			if (!Release.IsValid())
			{
				return Fail(TEXT("QV4924: the source does not offer ") + Key.Resource + TEXT(" ") + Key.Version);
			}
			if (!Str(Resource, TEXT("type")).Equals(TEXT("plugin"), ESearchCase::IgnoreCase))
			{
				return Fail(TEXT("QV4927: only Mod plugins are installed here: ") + Key.Resource);
			}
			FString Reason;
			if (!IsCompatible(Release, Reason))
			{
				return Fail(TEXT("QV4925: ") + Key.Resource + TEXT(" ") + Key.Version + TEXT(" does not fit: ") + Reason);
			}

			// The file, read from inside the source's folder only, and its signature by the source's key.
			const FString File = Str(Release, TEXT("file"));
			TArray<uint8> Bytes;
			const FString Path = LocalFolder(Str(Config, TEXT("apiUrl"))) / File;
			// The order of the tests counts: the relative path is checked before the disk is
			// touched, and the size before the file is loaded. A missing file has size -1, passes
			// the limit and then fails to load. The signature is checked on the bytes in memory,
			// the same ones that are saved below.
			if (!QuorvelFiles::IsSafeRelativePath(File) || IFileManager::Get().FileSize(*Path) > MaxReleaseBytes || !FFileHelper::LoadFileToArray(Bytes, *Path)
				|| !VerifySignature(Str(Config, TEXT("publicKey")), Str(Release, TEXT("signature")), Bytes))
			{
				return Fail(TEXT("QV4921: the release does not verify with the source's key: ") + Key.Resource + TEXT(" ") + Key.Version);
			}

			// The mark on either the resource or the single release is enough.
			const bool bDeveloper = Str(Obj(Resource, TEXT("metadata")), TEXT("audience")).Equals(TEXT("developer"), ESearchCase::IgnoreCase)
				|| Str(Obj(Release, TEXT("metadata")), TEXT("audience")).Equals(TEXT("developer"), ESearchCase::IgnoreCase);
			// The game and all three ids go into the hash, so the same release installed again
			// lands in the same folder, and another version or game gets its own.
			const FString Folder = StateDir / (bDeveloper ? TEXT("Downloads") : TEXT("Plugins")) / QuorvelFiles::Sha256Text(GameId + TEXT("\n") + Key.Text()).Left(16);
			// Only the last part of the name is kept: "builds/Tool.zip" is saved as "Tool.zip"
			// directly in the folder.
			if (!FFileHelper::SaveArrayToFile(Bytes, *(Folder / FPaths::GetCleanFilename(File))))
			{
				return Fail(TEXT("QV4928: cannot write ") + Folder);
			}
			const FObject Result = MakeShared<FJsonObject>();
			// A developer plugin is only downloaded: the state is not touched, so it is neither
			// listed as installed nor enabled.
			if (bDeveloper)
			{
				Result->SetStringField(TEXT("type"), TEXT("developer-plugin"));
				Result->SetStringField(TEXT("status"), TEXT("downloaded"));
				Result->SetStringField(TEXT("directory"), FPaths::ConvertRelativePathToFull(Folder));
				Result->SetStringField(TEXT("message"), Str(Resource, TEXT("name")) + TEXT(" ") + Str(Release, TEXT("version")) + TEXT(" downloaded"));
				return Finish(Result);
			}

			// One version of a plugin per game: another one installed before is replaced.
			TArray<TSharedPtr<FJsonValue>> Kept;
			for (const FObject& Entry : Installed())
			{
				// The version is left out of this test on purpose of the rule above, and so
				// installing the same version again replaces its entry instead of adding a second.
				if (Str(Entry, TEXT("gameId")) != GameId || Str(Entry, TEXT("sourceId")) != Key.Source || Str(Entry, TEXT("resourceId")) != Key.Resource)
				{
					Kept.Add(Value(Entry));
				}
			}
			const FObject Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("gameId"), GameId);
			Entry->SetStringField(TEXT("sourceId"), Key.Source);
			Entry->SetStringField(TEXT("resourceId"), Key.Resource);
			Entry->SetStringField(TEXT("versionId"), Key.Version);
			Entry->SetObjectField(TEXT("resource"), ResourceOf(Resource));
			Entry->SetObjectField(TEXT("release"), Release);
			// Stored as a full path because Uninstall deletes this folder later, perhaps from
			// another working directory.
			Entry->SetStringField(TEXT("directory"), FPaths::ConvertRelativePathToFull(Folder));
			Kept.Add(Value(Entry));
			State->SetArrayField(TEXT("installed"), Kept);
			// Done before saving, so the installed list and the activation go out in one write.
			ReplaceEnabled(Key, true);
			if (!SaveState(Error))
			{
				return Fail(Error);
			}
			Result->SetStringField(TEXT("type"), TEXT("plugin"));
			Result->SetStringField(TEXT("status"), TEXT("installed"));
			Result->SetStringField(TEXT("message"), Str(Resource, TEXT("name")) + TEXT(" ") + Str(Release, TEXT("version")) + TEXT(" installed and enabled for this Mod"));
			return Finish(Result);
		}

		// The Mod's activation: the other versions of the same plugin are dropped, this one added
		// or removed.
		void ReplaceEnabled(const FReleaseKey& Key, bool bEnable)
		{
			// The closing line break ends the resource id, so "Map" does not also match the
			// releases of "MapTools".
			const FString Prefix = Key.Source + TEXT("\n") + Key.Resource + TEXT("\n");
			TArray<FString> Enabled = EnabledOf(ModKey);
			Enabled.RemoveAll([&Prefix](const FString& Release) { return Release.StartsWith(Prefix, ESearchCase::CaseSensitive); });
			if (bEnable)
			{
				Enabled.Add(Key.Text());
			}
			SetEnabledOf(ModKey, Enabled);
		}

		EToolExit SetEnabled(const FReleaseKey& Key, bool bEnable)
		{
			const FObject Entry = FindInstalled(Key);
			if (!Entry.IsValid())
			{
				return Fail(TEXT("QV4922: plugin is not installed: ") + Key.Resource + TEXT(" ") + Key.Version);
			}
			FString Reason;
			// Only enabling needs a fit. A plugin that stopped fitting, say after the context's
			// engine version changed, can still be disabled.
			if (bEnable && !IsCompatible(Obj(Entry, TEXT("release")), Reason))
			{
				return Fail(TEXT("QV4925: ") + Key.Resource + TEXT(" ") + Key.Version + TEXT(" does not fit: ") + Reason);
			}
			ReplaceEnabled(Key, bEnable);
			FString Error;
			if (!SaveState(Error))
			{
				return Fail(Error);
			}
			const FObject Result = MakeShared<FJsonObject>();
			Result->SetStringField(TEXT("message"), Str(Obj(Entry, TEXT("resource")), TEXT("name")) + (bEnable ? TEXT(" enabled for this Mod") : TEXT(" disabled for this Mod")));
			return Finish(Result);
		}

		EToolExit Uninstall(const FReleaseKey& Key)
		{
			const FObject Entry = FindInstalled(Key);
			if (!Entry.IsValid())
			{
				return Fail(TEXT("QV4922: plugin is not installed: ") + Key.Resource + TEXT(" ") + Key.Version);
			}
			// Only the current Mod's activation blocks the uninstall; other Mods of the game that
			// use the release lose it below without being asked.
			if (EnabledOf(ModKey).Contains(Key.Text()))
			{
				return Fail(TEXT("QV4926: disable the plugin before uninstalling it: ") + Key.Resource);
			}
			TArray<TSharedPtr<FJsonValue>> Kept;
			for (const FObject& Other : Installed())
			{
				// Compares pointers, not contents. It works because each call of Installed returns
				// the same objects held in State.
				if (Other != Entry)
				{
					Kept.Add(Value(Other));
				}
			}
			State->SetArrayField(TEXT("installed"), Kept);
			// Every Mod of the game lets go of it.
			const FObject Enabled = Obj(State, TEXT("enabled"));
			TArray<FString> Mods;
			// The keys are copied first because SetEnabledOf writes to this same map inside the
			// loop.
			Enabled->Values.GetKeys(Mods);
			for (const FString& Mod : Mods)
			{
				// The slash keeps game "alpha" from matching the Mods of "alpha2".
				if (Mod.StartsWith(GameId + TEXT("/"), ESearchCase::CaseSensitive))
				{
					TArray<FString> Releases = EnabledOf(Mod);
					Releases.Remove(Key.Text());
					SetEnabledOf(Mod, Releases);
				}
			}
			// The arguments mean that a folder already gone is no error and that its contents are
			// deleted with it.
			IFileManager::Get().DeleteDirectory(*Str(Entry, TEXT("directory")), false, true);
			FString Error;
			if (!SaveState(Error))
			{
				return Fail(Error);
			}
			const FObject Result = MakeShared<FJsonObject>();
			Result->SetStringField(TEXT("message"), Str(Obj(Entry, TEXT("resource")), TEXT("name")) + TEXT(" uninstalled"));
			return Finish(Result);
		}

		// Both references belong to the caller and must outlive the run.
		const FToolArguments& Arguments;
		FToolOutput& Output;
		FObject Context;
		// The content of state.json: "installed" is an array of entries for all games, "enabled"
		// maps a ModKey to release texts. Changes last only once SaveState has run.
		FObject State;
		FString StateDir;
		FString GameId;
		// "gameId/modId", the key of this Mod's list under "enabled".
		FString ModKey;
	};
}

FToolCommandSpec QuorvelModResources::Spec()
{
	using EKind = FToolOptionSpec::EKind;
	// The ids are optional in this table because the listings do without them; the check below
	// demands them for the other actions.
	return {"resources",
		{{"context", EKind::Path}, {"output", EKind::Path}, {"action", EKind::Value}, {"progress-output", EKind::Path, false}, {"source-id", EKind::Value, false},
			{"resource-id", EKind::Value, false}, {"version-id", EKind::Value, false}},
		[](const FToolArguments& Arguments, std::string& OutError) {
			const std::string Action = Arguments.Get("action");
			if (Action == "list" || Action == "local")
			{
				return true;
			}
			// Run treats any action it does not recognise as "disable", so unknown names have to
			// be stopped here.
			if (Action != "install" && Action != "uninstall" && Action != "enable" && Action != "disable")
			{
				OutError = "QV4902: unknown resource action \"" + Action + "\"";
				return false;
			}
			if (Arguments.Get("source-id").empty() || Arguments.Get("resource-id").empty() || Arguments.Get("version-id").empty())
			{
				OutError = "QV4902: \"" + Action + "\" needs --source-id, --resource-id and --version-id";
				return false;
			}
			return true;
		}};
}

EToolExit QuorvelModResources::Run(const FToolArguments& Arguments, FToolOutput& Output)
{
	Output.Progress("resources");
	return FResourceRun(Arguments, Output).Run();
}
