/*
 * Writes a world's actors as one canonical text and tells where two such texts part.
 * CollectCapturedActors picks the actors, a line function for the wanted version writes each of
 * them, and BuildText sorts and joins the lines. Versions 3 and 2 share SceneLine and differ only
 * in how the root's relative transform is written; version 1 has a layout of its own. Map
 * validation compares the result with a stored baseline, so a change to a version's wording or
 * field order makes its published baselines fail.
 */
#include "Policy/QuorvelMapScene.h"

#include "Adapters/QuorvelPropertyCapture.h"
#include "Adapters/QuorvelSourceText.h"
#include "Components/SceneComponent.h"
#include "Engine/Level.h"
#include "Engine/LevelScriptActor.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "QuorvelFiles.h"
#include "UObject/UnrealType.h"

namespace
{
	FString ClassPath(const UObject* Object)
	{
		return Object ? Object->GetClass()->GetPathName() : FString();
	}

	bool IsInside(const UObject* Object, const UObject* Outer)
	{
		for (const UObject* Current = Object ? Object->GetOuter() : nullptr; Current != nullptr; Current = Current->GetOuter())
		{
			if (Current == Outer)
			{
				return true;
			}
		}
		return false;
	}

	// The path stops below World only when World is among the actor's outers; an actor whose
	// outers lead to another world, as in a streamed sub-level, gets its full path.
	FString ActorPath(const AActor* Actor, const UWorld* World)
	{
		return Actor->GetPathName(World);
	}

	// "|name=value" for every editable, non-transient property of the actor's class chain.
	FString EditableValues(const AActor* Actor)
	{
		FString Text;
		UObject* Parent = const_cast<AActor*>(Actor);
		for (TFieldIterator<FProperty> It(Actor->GetClass()); It; ++It)
		{
			const FProperty* Property = *It;
			// Part of the published text: another filter would change the lines and break stored
			// baselines. Deprecated properties are kept here, though the per-property records
			// leave them out.
			if (!Property->HasAnyPropertyFlags(CPF_Edit) || Property->HasAnyPropertyFlags(CPF_Transient))
			{
				continue;
			}
			FString Value;
			Property->ExportText_Direct(Value, Property->ContainerPtrToValuePtr<void>(Actor), nullptr, Parent, PPF_None);
			Text += TEXT("|") + Property->GetName() + TEXT("=") + Value;
		}
		return Text;
	}

	FString AttachParentPath(const AActor* Actor, const UWorld* World)
	{
		const AActor* Parent = Actor->GetAttachParentActor();
		return TEXT("|") + (Parent ? ActorPath(Parent, World) : FString());
	}

	// Six decimals of the relative transform, as version 2 wrote it.
	FString RoundedRelativeText(const USceneComponent* Root)
	{
		// Going through a quaternion normalizes the angles, so a stored yaw of 370 prints as about
		// 10. The text has bars of its own between its parts.
		return FTransform(Root->GetRelativeRotation().Quaternion(), Root->GetRelativeLocation(), Root->GetRelativeScale3D()).ToString();
	}

	// The relative location, rotation and scale as stored, each its exact canonical text with its
	// length before it. A value that cannot be captured writes its error, which no capture of a
	// value gives.
	FString ExactRelativeText(const USceneComponent* Root)
	{
		// Native members: looked up once.
		static const FProperty* const Members[] = {FindFProperty<FProperty>(USceneComponent::StaticClass(), FName(TEXT("RelativeLocation"))),
			FindFProperty<FProperty>(USceneComponent::StaticClass(), FName(TEXT("RelativeRotation"))),
			FindFProperty<FProperty>(USceneComponent::StaticClass(), FName(TEXT("RelativeScale3D")))};
		UObject* Owner = const_cast<USceneComponent*>(Root);
		FString Text;
		for (const FProperty* Member : Members)
		{
			check(Member != nullptr);
			FString Error;
			const FString Value = QuorvelAssetAdapters::CapturePropertyValue(Member, Member->ContainerPtrToValuePtr<void>(Root), Owner, Root, 0, Error);
			QuorvelAssetAdapters::AppendLengthPrefixed(Text, Error.IsEmpty() ? Value : TEXT("!") + Error);
		}
		return Text;
	}

	using FRelativeText = FString (*)(const USceneComponent*);

	// RelativeText alone tells version 3 from version 2. The path and class must come first,
	// without length prefixes: validation cuts each baseline line at its second bar to learn which
	// actors were published.
	FString SceneLine(const AActor* Actor, const UWorld* World, FRelativeText RelativeText)
	{
		using QuorvelAssetAdapters::LengthPrefixed;
		FString Line = QuorvelMapScene::ActorLinePrefix(Actor, World);
		const USceneComponent* Root = Actor->GetRootComponent();
		if (Root == nullptr)
		{
			Line += TEXT("root=none");
		}
		else
		{
			const USceneComponent* Parent = Root->GetAttachParent();
			// Length prefixes mark where each free text ends, since a bar inside it, as in the
			// six-decimal transform, would otherwise look like a field border.
			Line += TEXT("root=present|rootIdentity=") + LengthPrefixed(QuorvelMapScene::ObjectIdentity(Root, World));
			Line += TEXT("|rootClass=") + LengthPrefixed(ClassPath(Root));
			Line += TEXT("|relative=") + LengthPrefixed(RelativeText(Root));
			Line += TEXT("|parentIdentity=") + LengthPrefixed(QuorvelMapScene::ObjectIdentity(Parent, World));
			Line += TEXT("|parentClass=") + LengthPrefixed(ClassPath(Parent));
			Line += TEXT("|socket=") + LengthPrefixed(Root->GetAttachSocketName().ToString());
			// The same relative numbers place the root elsewhere once a flag is set, so the flags
			// are recorded with them: only an absolute location gives 1,0,0.
			Line += FString::Printf(TEXT("|absolute=%d,%d,%d"), Root->IsUsingAbsoluteLocation() ? 1 : 0, Root->IsUsingAbsoluteRotation() ? 1 : 0,
				Root->IsUsingAbsoluteScale() ? 1 : 0);
		}
		return Line + AttachParentPath(Actor, World) + EditableValues(Actor);
	}

	FString LegacySceneLine(const AActor* Actor, const UWorld* World)
	{
		const USceneComponent* Root = Actor->GetRootComponent();
		// A world transform also changes when just the attach parent moves. An actor without a
		// root is written with the identity.
		const FTransform Transform = Root ? Root->GetComponentTransform() : FTransform::Identity;
		return QuorvelMapScene::ActorLinePrefix(Actor, World) + Transform.ToString() + AttachParentPath(Actor, World) + EditableValues(Actor);
	}

	template <typename LineFunction>
	FString BuildText(UWorld* World, LineFunction&& MakeLine)
	{
		TArray<FString> Lines;
		for (const AActor* Actor : QuorvelMapScene::CollectCapturedActors(World))
		{
			Lines.Add(MakeLine(Actor, World));
		}
		QuorvelAssetAdapters::SortCanonical(Lines);
		return FString::Join(Lines, TEXT("\n"));
	}

	FString Escaped(FString Text)
	{
		Text.ReplaceInline(TEXT("\r"), TEXT("\\r"));
		Text.ReplaceInline(TEXT("\n"), TEXT("\\n"));
		return Text;
	}
}

TArray<ULevel*> QuorvelMapScene::CollectLevels(UWorld* World)
{
	TArray<ULevel*> Levels;
	if (World == nullptr)
	{
		return Levels;
	}
	Levels = World->GetLevels();
	// Added only when missing, since a level listed twice would have its actors captured twice.
	if (World->PersistentLevel != nullptr && !Levels.Contains(World->PersistentLevel))
	{
		Levels.Add(World->PersistentLevel);
	}
	return Levels;
}

// The scene text, the per-property records and the validation all take their actors from here, so
// they agree on which actors the scene holds.
TArray<AActor*> QuorvelMapScene::CollectCapturedActors(UWorld* World)
{
	TArray<AActor*> Actors;
	for (const ULevel* Level : CollectLevels(World))
	{
		if (Level == nullptr)
		{
			continue;
		}
		for (AActor* Actor : Level->Actors)
		{
			// The level script actor is left out here; the map snapshot captures its Level
			// Blueprint separately.
			if (Actor != nullptr && !Actor->HasAnyFlags(RF_Transient) && Actor != static_cast<const AActor*>(Level->LevelScriptActor))
			{
				Actors.Add(Actor);
			}
		}
	}
	return Actors;
}

FString QuorvelMapScene::ObjectIdentity(const UObject* Object, const UWorld* World)
{
	if (Object == nullptr)
	{
		return TEXT("none");
	}
	if (World != nullptr && IsInside(Object, World))
	{
		return TEXT("world:") + Object->GetPathName(World);
	}
	return TEXT("external:") + Object->GetPathName();
}

FString QuorvelMapScene::ActorLinePrefix(const AActor* Actor, const UWorld* World)
{
	// Gives, for example, PersistentLevel.Door_2|/Script/Engine.StaticMeshActor| and validation
	// looks this opening up, in lower case, among the baseline's lines.
	return ActorPath(Actor, World) + TEXT("|") + ClassPath(Actor) + TEXT("|");
}

FString QuorvelMapScene::BuildSceneText(UWorld* World)
{
	return BuildText(World, [](const AActor* Actor, const UWorld* InWorld) { return SceneLine(Actor, InWorld, &ExactRelativeText); });
}

FString QuorvelMapScene::BuildSceneTextV2(UWorld* World)
{
	return BuildText(World, [](const AActor* Actor, const UWorld* InWorld) { return SceneLine(Actor, InWorld, &RoundedRelativeText); });
}

FString QuorvelMapScene::BuildLegacySceneText(UWorld* World)
{
	return BuildText(World, LegacySceneLine);
}

// Must accept the same names as BuildSceneTextOfVersion: validation asks here first and then does
// not look at that function's result.
bool QuorvelMapScene::IsKnownSignature(const FString& Signature)
{
	return Signature.Equals(SignatureV3, ESearchCase::IgnoreCase) || Signature.Equals(SignatureV2, ESearchCase::IgnoreCase)
		|| Signature.Equals(SignatureV1, ESearchCase::IgnoreCase);
}

bool QuorvelMapScene::BuildSceneTextOfVersion(UWorld* World, const FString& Signature, FString& OutText)
{
	if (Signature.Equals(SignatureV3, ESearchCase::IgnoreCase))
	{
		OutText = BuildSceneText(World);
	}
	else if (Signature.Equals(SignatureV2, ESearchCase::IgnoreCase))
	{
		OutText = BuildSceneTextV2(World);
	}
	else if (Signature.Equals(SignatureV1, ESearchCase::IgnoreCase))
	{
		OutText = BuildLegacySceneText(World);
	}
	else
	{
		return false;
	}
	return true;
}

// In "A|C|root=none", index 10 lies in the value: the text from the last bar up to it is "root=n",
// so the field hint is root. Index 6 gives "ro" without an equals sign, hence the placeholder.
FString QuorvelMapScene::DescribeTextPosition(int32 Index, const FString& Text)
{
	const int32 Len = Text.Len();
	// The index may equal the length, as when one text is the start of the other; P is then a
	// border and not a readable character.
	const int32 P = FMath::Clamp(Index, 0, Len);
	int32 LineStart = 0;
	for (int32 At = P - 1; At >= 0; --At)
	{
		if (Text[At] == TCHAR('\n'))
		{
			LineStart = At + 1;
			break;
		}
	}
	int32 Bar = INDEX_NONE;
	int32 LineFeed = INDEX_NONE;
	for (int32 At = LineStart; At < Len && (Bar == INDEX_NONE || LineFeed == INDEX_NONE); ++At)
	{
		if (Bar == INDEX_NONE && Text[At] == TCHAR('|'))
		{
			Bar = At;
		}
		if (LineFeed == INDEX_NONE && Text[At] == TCHAR('\n'))
		{
			LineFeed = At;
		}
	}
	// A bar behind the line feed belongs to a later line, so this one has no actor path to show.
	const bool bUnparsed = Bar == INDEX_NONE || (LineFeed != INDEX_NONE && LineFeed < Bar);
	const FString ActorHint = bUnparsed ? FString(TEXT("<unparsed>")) : Text.Mid(LineStart, Bar - LineStart).Left(128);
	const FString Head = Text.Mid(LineStart, P - LineStart);
	int32 LastBar = INDEX_NONE;
	const FString Segment = Head.FindLastChar(TCHAR('|'), LastBar) ? Head.Mid(LastBar + 1) : FString();
	int32 Equals = INDEX_NONE;
	const FString FieldHint = Segment.FindChar(TCHAR('='), Equals) ? Segment.Left(Equals).Left(64) : FString(TEXT("<identity-or-transform>"));
	// Up to 48 characters before P and the rest from P on: P = 100 shows 52 to 147, P = 10 shows 0
	// to 95.
	const int32 SliceStart = FMath::Max(P - 48, 0);
	const FString Slice = Text.Mid(SliceStart, 96);
	return FString::Printf(TEXT("sha256Utf8=%s tchars=%d actorHint=%s fieldHint=%s slice=%s"), *QuorvelFiles::Sha256Text(Text), Len, *Escaped(ActorHint),
		*Escaped(FieldHint), *Escaped(Slice));
}

FString QuorvelMapScene::DescribeDifference(const FString& Expected, const FString& Current)
{
	// If one text is the start of the other, the loop ends at the shorter length: "ab" against
	// "abc" gives 2.
	const int32 N = FMath::Min(Expected.Len(), Current.Len());
	int32 D = 0;
	while (D < N && Expected[D] == Current[D])
	{
		++D;
	}
	return FString::Printf(TEXT("firstTcharDifference=%d expected{%s} current{%s}"), D, *DescribeTextPosition(D, Expected), *DescribeTextPosition(D, Current));
}
