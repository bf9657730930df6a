/*
 * Turns a list of package sources into the files and the text a transfer server hands out, on a
 * pool thread started by StartModSessionServer. BuildCatalogue hashes each source, reuses a
 * matching staged copy or makes a new one, and adds one JSON entry and one catalogue entry for it.
 * It works in the job passed in, whose Error, Catalogue and bFinished are its only answer to the
 * game thread, where Tick picks them up. The first failure ends the loop, with its reason left in
 * Job.Error.
 */
#include "Sessions/QuorvelSessionServer.h"

#include "QuorvelFiles.h"
#include "QuorvelSessionTypes.h"
#include "Sessions/QuorvelSessionMessages.h"
#include "Sessions/QuorvelSessionTransport.h"

#include "Dom/JsonObject.h"
#include "HAL/GenericPlatformFile.h"
#include "Misc/Paths.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

// A server's offer: every package copied under its digest into the server content folder, so an
// edit of an installed package cannot change what clients receive, and the catalogue document
// that lists the copies.

namespace QuorvelSessionTransport
{
	namespace
	{
		namespace Messages = QuorvelSessionMessages;

		TSharedRef<FJsonObject> DependencyEntry(const FString& Id, const FString& Range, bool bOptional)
		{
			TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
			Object->SetStringField(TEXT("id"), Id);
			Object->SetStringField(TEXT("version"), Range);
			Object->SetBoolField(TEXT("optional"), bOptional);
			return Object;
		}

		TSharedRef<FJsonObject> ModEntry(const FQuorvelManifest& Manifest, const FString& Digest, int64 Size, int32 Order)
		{
			TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
			Object->SetStringField(TEXT("id"), Manifest.Id);
			Object->SetStringField(TEXT("guid"), Manifest.Guid.ToString(EGuidFormats::Digits));
			Object->SetStringField(TEXT("version"), Manifest.Version);
			Object->SetStringField(TEXT("sha256"), Digest);
			Object->SetNumberField(TEXT("size"), double(Size));
			Object->SetNumberField(TEXT("order"), Order);
			Object->SetNumberField(TEXT("formatVersion"), Manifest.FormatVersion);
			Object->SetStringField(TEXT("extension"), TEXT(".umod"));
			Object->SetStringField(TEXT("replicationDigest"), Manifest.ReplicationDigest);
			TArray<FString> Ids;
			Manifest.Dependencies.GetKeys(Ids);
			// A map has no order to rely on, and this text is hashed into the set id, so the ids
			// are sorted to make the order depend on the ids alone.
			Ids.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) < 0; });
			TArray<TSharedPtr<FJsonValue>> Dependencies;
			for (const FString& Id : Ids)
			{
				Dependencies.Add(MakeShared<FJsonValueObject>(DependencyEntry(Id, Manifest.Dependencies[Id], Manifest.OptionalDependencies.Contains(Id))));
			}
			Object->SetArrayField(TEXT("dependencies"), Dependencies);
			return Object;
		}

		// The cheap size comparison comes first, so a missing or cut-off copy is usually turned
		// down without hashing it. A read failure counts as no copy, and the caller then stages
		// again.
		bool IsStagedCopy(const FString& StagedPath, int64 Size, const FString& Digest)
		{
			FString StagedDigest, Ignored;
			return PhysicalFile().FileSize(*StagedPath) == Size && QuorvelFiles::Sha256File(StagedPath, StagedDigest, Ignored) && StagedDigest == Digest;
		}

		bool Stage(const FString& PackagePath, const FString& StagedPath, const FString& Digest)
		{
			IPlatformFile& File = PhysicalFile();
			// A leftover copy may be read-only, which could stop CopyFile from replacing it.
			if (File.FileExists(*StagedPath))
			{
				File.SetReadOnly(*StagedPath, false);
			}
			// The copy is hashed, not the source, so a package that changes between the caller's
			// hash and this copy fails here instead of being offered under the wrong digest.
			FString CopyDigest, Ignored;
			return File.CopyFile(*StagedPath, *PackagePath) && QuorvelFiles::Sha256File(StagedPath, CopyDigest, Ignored) && CopyDigest == Digest;
		}
	}

	void BuildCatalogue(FQuorvelSessionJob& Job, const TArray<FQuorvelSessionSource>& Sources, const TSharedRef<FJsonObject>& Document, const FString& ContentFolder)
	{
		// The link check runs before the folders are created, so none are made through a link, and
		// again on the tree that then exists.
		if (!QuorvelFiles::IsLinkFreePath(ContentFolder) || !PhysicalFile().CreateDirectoryTree(*ContentFolder) || !QuorvelFiles::IsLinkFreePath(ContentFolder))
		{
			Job.Error = Messages::ServerCacheLink;
			Job.bFinished = true;
			return;
		}
		TArray<TSharedPtr<FJsonValue>> Mods;
		for (int32 Index = 0; Index < Sources.Num(); ++Index)
		{
			// Cancelling takes effect between packages; one being hashed or copied is completed
			// first. The code after the loop still runs, because Tick drops a cancelled job only
			// once bFinished is set.
			if (Job.bCancelled)
			{
				break;
			}
			const FQuorvelSessionSource& Source = Sources[Index];
			FString Digest, Ignored;
			if (!QuorvelFiles::Sha256File(Source.PackagePath, Digest, Ignored) || !Digest.Equals(Source.PackageSha256, ESearchCase::IgnoreCase))
			{
				Job.Error = Messages::InstalledChanged;
				break;
			}
			const FString StagedPath = ContentFolder / (Digest + TEXT(".umod"));
			if (!QuorvelFiles::IsLinkFreePath(StagedPath))
			{
				Job.Error = Messages::ServerFileLink;
				break;
			}
			const int64 Size = PhysicalFile().FileSize(*Source.PackagePath);
			if (!IsStagedCopy(StagedPath, Size, Digest))
			{
				Job.Error.Empty();
				if (Size < 1 || !Stage(Source.PackagePath, StagedPath, Digest))
				{
					Job.Error = Messages::CannotStage;
					break;
				}
			}
			// Index becomes the "order" member, so the first source gets 0 and clients see the
			// order of Sources.
			Mods.Add(MakeShared<FJsonValueObject>(ModEntry(Source.Manifest, Digest, Size, Index)));
			FQuorvelSessionCatalogueEntry& Entry = Job.Catalogue.Entries.AddDefaulted_GetRef();
			Entry.Sha256 = Digest;
			Entry.Path = StagedPath;
			Entry.Extension = TEXT(".umod");
			Entry.ModId = Source.Manifest.Id;
			Entry.Version = Source.Manifest.Version;
			Entry.Guid = Source.Manifest.Guid;
			Entry.Size = Size;
		}
		Document->SetArrayField(TEXT("mods"), Mods);
		Job.Catalogue.Text.Empty();
		FJsonSerializer::Serialize(Document, TJsonWriterFactory<>::Create(&Job.Catalogue.Text));
		// The set id is the hash of the exact text stored in Text, so changing the text afterwards
		// would break the match between them.
		Job.Catalogue.SetId = QuorvelFiles::Sha256Text(Job.Catalogue.Text);
		Job.bFinished = true;
	}
}
