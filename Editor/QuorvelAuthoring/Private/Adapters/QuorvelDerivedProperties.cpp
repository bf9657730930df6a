/*
 * Separates derived values and editor bookkeeping from authored source, for reflected properties
 * and for field paths given as text. IsDerivedProperty puts a property through an ordered list of
 * rules and keeps the answer in the current capture scope, if there is one. FLegacyFieldJudge
 * first settles a few path forms directly, then resolves the rest to a property of the object, of
 * a subobject or of a Blueprint's generated class, and asks IsDerivedProperty. The judge remembers
 * its last subject and member, so neighbouring paths under one member share a lookup. Its const
 * methods write that memory, so threads must not share a judge.
 */
#include "Adapters/QuorvelDerivedProperties.h"

#include "Adapters/QuorvelCaptureScope.h"
#include "Adapters/QuorvelClassPaths.h"

#include "UObject/Class.h"
#include "UObject/Package.h"
#include "UObject/UnrealType.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/Object.h"

using QuorvelAssetAdapters::DerivesFromPath;
using QuorvelAssetAdapters::FCaptureScope;

namespace
{
	// Classes whose editor-only members are authored source.
	const TCHAR* const AuthoredClasses[] = {TEXT("/Script/Engine.Blueprint"), TEXT("/Script/Engine.EdGraph"), TEXT("/Script/Engine.EdGraphNode"),
		TEXT("/Script/Engine.Texture"), TEXT("/Script/Engine.SoundWave"), TEXT("/Script/Engine.AnimSequenceBase"), TEXT("/Script/Engine.AnimDataModel"),
		TEXT("/Script/Engine.SkeletalMesh"), TEXT("/Script/Engine.Actor"), TEXT("/Script/Engine.ActorComponent"), TEXT("/Script/Engine.World"),
		TEXT("/Script/Engine.Level"), TEXT("/Script/Engine.MaterialInterface"), TEXT("/Script/Engine.MaterialFunctionInterface"),
		TEXT("/Script/Engine.MaterialExpression"), TEXT("/Script/Engine.StaticMesh"), TEXT("/Script/Engine.Skeleton"), TEXT("/Script/Engine.SoundCue"),
		TEXT("/Script/Engine.PhysicsAsset"), TEXT("/Script/Engine.BlendSpace")};
	// Structures whose editor-only values are authored source.
	const TCHAR* const AuthoredStructs[] = {TEXT("TextureSource"), TEXT("StaticMeshSourceModel"), TEXT("MeshBuildSettings"),
		TEXT("StaticMeshSectionInfoMap"), TEXT("RigConfiguration"), TEXT("ReferencePose"), TEXT("AnimSlotGroup"), TEXT("BoneNode")};

	// An exact pair of declaring type and member name. Subclasses need no entry of their own for
	// an inherited member, because the property's owner is still the type that declares it.
	struct FNamedMember
	{
		const TCHAR* Owner;
		const TCHAR* Member;
	};
	// A member declared separately in several types needs one entry for each, as StateId and
	// RawDataGuid show.
	const FNamedMember NamedMembers[] = {{TEXT("/Script/Engine.Texture2D"), TEXT("ImportedSize")}, {TEXT("/Script/Engine.Texture2D"), TEXT("FirstResourceMemMip")},
		{TEXT("/Script/Engine.MaterialExpression"), TEXT("Material")}, {TEXT("/Script/Engine.MaterialExpression"), TEXT("Function")},
		{TEXT("/Script/Engine.Texture"), TEXT("AssetImportData")}, {TEXT("/Script/Engine.SoundWave"), TEXT("AssetImportData")},
		{TEXT("/Script/Engine.StaticMesh"), TEXT("AssetImportData")}, {TEXT("/Script/Engine.SkeletalMesh"), TEXT("AssetImportData")},
		{TEXT("/Script/Engine.AnimSequenceBase"), TEXT("AssetImportData")}, {TEXT("/Script/Engine.SoundBase"), TEXT("Duration")},
		{TEXT("/Script/Engine.SoundBase"), TEXT("MaxDistance")}, {TEXT("/Script/Engine.SoundBase"), TEXT("TotalSamples")},
		{TEXT("/Script/Engine.SoundCue"), TEXT("CookedQualityIndex")}, {TEXT("/Script/Engine.SoundCue"), TEXT("bHasPlayWhenSilent")},
		{TEXT("/Script/RigVMDeveloper.RigVMGraph"), TEXT("SelectedNodes")}, {TEXT("/Script/RigVMDeveloper.RigVMPin"), TEXT("bIsExpanded")},
		{TEXT("/Script/UMG.WidgetTree"), TEXT("AllWidgets")}, {TEXT("/Script/MovieScene.MovieSceneSignedObject"), TEXT("Signature")},
		{TEXT("/Script/MovieScene.MovieSceneFloatValue"), TEXT("PaddingByte")}, {TEXT("/Script/MovieScene.MovieSceneFloatChannel"), TEXT("bShowCurve")},
		{TEXT("/Script/MovieScene.MovieSceneDoubleChannel"), TEXT("bShowCurve")}, {TEXT("/Script/Engine.EdGraphNode"), TEXT("bHasCompilerMessage")},
		{TEXT("/Script/Engine.EdGraphNode"), TEXT("ErrorType")}, {TEXT("/Script/Engine.EdGraphNode"), TEXT("ErrorMsg")},
		{TEXT("/Script/Engine.Material"), TEXT("StateId")}, {TEXT("/Script/Engine.MaterialFunctionInterface"), TEXT("StateId")},
		{TEXT("/Script/Engine.MaterialParameterCollection"), TEXT("StateId")}, {TEXT("/Script/Engine.StaticMesh"), TEXT("LightingGuid")},
		{TEXT("/Script/Engine.Texture"), TEXT("LightingGuid")}, {TEXT("/Script/Engine.MaterialInterface"), TEXT("LightingGuid")},
		{TEXT("/Script/Engine.Model"), TEXT("LightingGuid")}, {TEXT("/Script/Engine.MaterialInstance"), TEXT("ReferencedTextureGuids")},
		{TEXT("/Script/Engine.Material"), TEXT("ReferencedTextureGuids")}, {TEXT("/Script/Engine.AnimSequence"), TEXT("RawDataGuid")},
		{TEXT("/Script/Engine.AnimStreamable"), TEXT("RawDataGuid")}, {TEXT("/Script/Engine.MaterialInterface"), TEXT("CachedExpressionData")}};

	// Compared in place: the rules run for every property of every capture.
	bool Is(const FString& Text, const TCHAR* Expected)
	{
		return FCString::Stricmp(*Text, Expected) == 0;
	}

	FString PathOf(const UStruct* Struct)
	{
		// A null struct gives an empty text, which equals none of the paths the rules compare
		// with.
		return Struct ? Struct->GetPathName() : FString();
	}

	FString PackageNameOf(const UStruct* Struct)
	{
		return Struct && Struct->GetOutermost() ? Struct->GetOutermost()->GetName() : FString();
	}

	// Soft object properties count as well, since they share this base. An array of objects gives
	// null: its element type is not examined.
	const UClass* ReferencedClass(const FProperty* Property)
	{
		const FObjectPropertyBase* Object = CastField<FObjectPropertyBase>(Property);
		return Object ? Object->PropertyClass : nullptr;
	}

	// True when looking up the name on the owner leads back to this very property and not to
	// another of the same name.
	bool FindsItself(const UStruct* Owner, const FProperty* Property)
	{
		return Owner->FindPropertyByName(Property->GetFName()) == Property;
	}

	// The value type for rule 8: the element of an array, the value of a map, else the property.
	const FProperty* ValueType(const FProperty* Property)
	{
		// Only one level is unwrapped, and a map's key type is ignored.
		if (const FArrayProperty* Array = CastField<FArrayProperty>(Property))
		{
			return Array->Inner;
		}
		if (const FMapProperty* Map = CastField<FMapProperty>(Property))
		{
			return Map->ValueProp;
		}
		return Property;
	}

	// Structures are matched by short name, whatever their package. For example, an array of
	// StaticMeshSourceModel is unwrapped to its element and counts as authored.
	bool IsAuthoredStruct(const FProperty* Property)
	{
		const FStructProperty* Struct = CastField<FStructProperty>(ValueType(Property));
		if (Struct == nullptr || Struct->Struct == nullptr)
		{
			return false;
		}
		for (const TCHAR* Name : AuthoredStructs)
		{
			if (Is(Struct->Struct->GetName(), Name))
			{
				return true;
			}
		}
		return false;
	}

	// Parent classes count: a Texture2D member is covered by the Texture entry.
	bool IsAuthoredClass(const UStruct* Owner)
	{
		for (const TCHAR* Path : AuthoredClasses)
		{
			if (DerivesFromPath(Owner, Path))
			{
				return true;
			}
		}
		return false;
	}
}

namespace
{
	// The first rule to return decides. Some rules return false as well as true, which keeps later
	// rules from running, so changing their order can change the answer.
	bool IsDerivedMember(const FProperty* Property)
	{
		const UStruct* Owner = Property ? Property->GetOwnerStruct() : nullptr;
		if (Owner == nullptr)
		{
			return false;
		}
		const FString Name = Property->GetFName().ToString();
		const FString OwnerPath = PathOf(Owner);
		const FString OwnerPackage = PackageNameOf(Owner);
		const bool bEditorOnly = Property->HasAnyPropertyFlags(CPF_EditorOnly);
		const UClass* Referenced = ReferencedClass(Property);

		// 1. Thumbnail objects.
		if (Referenced && (DerivesFromPath(Referenced, TEXT("/Script/Engine.ThumbnailInfo")) || DerivesFromPath(Referenced, TEXT("/Script/UnrealEd.ThumbnailInfo"))))
		{
			return true;
		}
		// 2. Native editor bookkeeping.
		if (Property->HasAllPropertyFlags(CPF_EditorOnly | CPF_NonTransactional) && OwnerPackage.StartsWith(TEXT("/Script/")))
		{
			// Both flags are required, since all the given flags are tested. The package test
			// limits the rule to native types; a member of a class made in the editor goes on to
			// the later rules.
			return true;
		}
		if (Is(Name, TEXT("EditorViews")) && Is(OwnerPath, TEXT("/Script/Engine.World")))
		{
			return CastField<FArrayProperty>(Property) && Property->HasAllPropertyFlags(CPF_EditorOnly | CPF_NonTransactional);
		}
		// 3. Preview assets.
		if (bEditorOnly)
		{
			// A match on name and type is final either way. An editor-only soft reference called
			// PreviewSkeletalMesh on an engine class other than these two returns false here,
			// although rule 8 would call it derived for its "Preview" prefix.
			const FStructProperty* Struct = CastField<FStructProperty>(Property);
			if (Is(Name, TEXT("PreviewAttachedAssetContainer")) && Struct && Is(PathOf(Struct->Struct), TEXT("/Script/Engine.PreviewAssetAttachContainer")))
			{
				return Is(OwnerPath, TEXT("/Script/Engine.Skeleton")) || Is(OwnerPath, TEXT("/Script/Engine.SkeletalMesh"));
			}
			if (CastField<FSoftObjectProperty>(Property) && Is(Name, TEXT("PreviewSkeletalMesh")))
			{
				return (Is(OwnerPath, TEXT("/Script/Engine.Skeleton")) || Is(OwnerPath, TEXT("/Script/Engine.AnimationAsset")))
					&& Is(PathOf(Referenced), TEXT("/Script/Engine.SkeletalMesh"));
			}
			if (CastField<FSoftObjectProperty>(Property) && Is(Name, TEXT("AdditionalPreviewSkeletalMeshes")))
			{
				return Is(OwnerPath, TEXT("/Script/Engine.Skeleton")) && Is(PathOf(Referenced), TEXT("/Script/Engine.DataAsset"));
			}
		}
		// 4. Import and thumbnail subobjects.
		if ((Is(Name, TEXT("ThumbnailInfo")) || Is(Name, TEXT("AssetImportData"))) && OwnerPath.StartsWith(TEXT("/Script/Engine."), ESearchCase::IgnoreCase)
			&& Property->HasAnyPropertyFlags(CPF_InstancedReference) && Referenced
			&& DerivesFromPath(Referenced, Is(Name, TEXT("ThumbnailInfo")) ? TEXT("/Script/Engine.ThumbnailInfo") : TEXT("/Script/Engine.AssetImportData")))
		{
			// The editor-only flag is not needed here, but the member must be an instanced
			// subobject of the class that goes with its name. A plain reference goes on to the
			// later rules.
			return true;
		}
		// 5. Material editor state.
		if (Is(OwnerPath, TEXT("/Script/Engine.MaterialInterface")))
		{
			// The editor-only flag is not asked for. Once the name and kind match, the element
			// types decide for good: a map that is not string to bool returns false without
			// reaching rule 9.
			const FMapProperty* Map = CastField<FMapProperty>(Property);
			if ((Is(Name, TEXT("LayerParameterExpansion")) || Is(Name, TEXT("ParameterOverviewExpansion"))) && Map)
			{
				return CastField<FStrProperty>(Map->KeyProp) && CastField<FBoolProperty>(Map->ValueProp);
			}
			const FStructProperty* Struct = CastField<FStructProperty>(Property);
			if (Is(Name, TEXT("PreviewMesh")) && Struct)
			{
				return Is(PathOf(Struct->Struct), TEXT("/Script/CoreUObject.SoftObjectPath"));
			}
		}
		// 6. Material state identifiers.
		if (bEditorOnly && !Property->HasAnyPropertyFlags(CPF_Edit | CPF_BlueprintVisible) && Is(OwnerPackage, TEXT("/Script/Engine")) && FindsItself(Owner, Property)
			&& CastField<FStructProperty>(Property) && Is(PathOf(CastField<FStructProperty>(Property)->Struct), TEXT("/Script/CoreUObject.Guid"))
			&& Name.EndsWith(TEXT("StateId"), ESearchCase::IgnoreCase) && Owner->IsA<UClass>() && DerivesFromPath(Owner, TEXT("/Script/Engine.MaterialInterface")))
		{
			// The suffix test covers identifiers of material classes that have no entry in
			// NamedMembers. A Guid that can be edited or is visible to Blueprints does not
			// qualify.
			return true;
		}
		// 7. Texture source bookkeeping.
		if (Is(Owner->GetName(), TEXT("TextureSource")))
		{
			// This is the final answer for the whole structure: these five members are derived and
			// its other members are authored, unless an earlier rule took them.
			// IsTextureSourceBookkeeping lists the same names as paths, so the two lists must be
			// kept in step.
			return Is(Name, TEXT("Id")) || Is(Name, TEXT("bGuidIsHash")) || Is(Name, TEXT("bPNGCompressed")) || Is(Name, TEXT("CompressionFormat"))
				|| Is(Name, TEXT("BlockDataOffsets"));
		}
		// 8. Editor-only members of engine classes.
		if (bEditorOnly && Owner->IsA<UClass>() && Is(OwnerPackage, TEXT("/Script/Engine")) && FindsItself(Owner, Property))
		{
			// Tested before the authored lists, so a preview member of an authored class is still
			// derived. The category may contain the word anywhere: "Mesh|Preview" matches.
			if (Name.StartsWith(TEXT("Preview"), ESearchCase::IgnoreCase) || Property->GetMetaData(TEXT("Category")).Contains(TEXT("Preview")))
			{
				return true;
			}
			// Either list is enough to keep the member. An editor-only TextureSource on an engine
			// class that is not listed stays authored because of its structure.
			if (!IsAuthoredClass(Owner) && !IsAuthoredStruct(Property))
			{
				return true;
			}
		}
		// 9. Named derived members.
		for (const FNamedMember& Member : NamedMembers)
		{
			// Compares the declaring type itself, not its parents.
			if (Is(OwnerPath, Member.Owner) && Is(Name, Member.Member))
			{
				return true;
			}
		}
		// Whatever no rule claims counts as authored, so an unknown property is captured rather
		// than dropped.
		return false;
	}
}

// A null property matches no rule and gives false. Outside a capture scope the rules run on every
// call.
bool QuorvelAssetAdapters::IsDerivedProperty(const FProperty* Property)
{
	FCaptureScope* Scope = FCaptureScope::Current();
	// A null pointer means the property has not been judged yet, which differs from a stored
	// false.
	if (const bool* Known = Scope != nullptr ? Scope->FindDerived(Property) : nullptr)
	{
		return *Known;
	}
	const bool bDerived = IsDerivedMember(Property);
	if (Scope != nullptr)
	{
		Scope->AddDerived(Property, bDerived);
	}
	return bDerived;
}

namespace
{
	// The path form of rule 7, for paths that start at the texture's Source member.
	bool IsTextureSourceBookkeeping(const FString& Path)
	{
		static const TCHAR* const Paths[] = {
			TEXT("Source.Id"), TEXT("Source.bGuidIsHash"), TEXT("Source.bPNGCompressed"), TEXT("Source.CompressionFormat"), TEXT("Source.BlockDataOffsets")};
		for (const TCHAR* Candidate : Paths)
		{
			if (Is(Path, Candidate))
			{
				return true;
			}
		}
		// Catches the parts of the identifier, such as "Source.Id.A". The closing dot keeps out a
		// longer member name that merely starts with "Id".
		return Path.StartsWith(TEXT("Source.Id."), ESearchCase::IgnoreCase);
	}

	// The material instance's overrides member of the object's class, or null.
	const FStructProperty* FindMaterialOverrides(const UObject* Object)
	{
		// The structure type and the declaring class are both checked, so an unrelated member with
		// the same name is not taken for the overrides. Subclasses of MaterialInstance pass,
		// because the declaring class stays the same.
		const FStructProperty* Overrides = CastField<FStructProperty>(Object->GetClass()->FindPropertyByName(TEXT("BasePropertyOverrides")));
		if (Overrides == nullptr || !Is(PathOf(Overrides->Struct), TEXT("/Script/Engine.MaterialInstanceBasePropertyOverrides"))
			|| !Is(PathOf(Overrides->GetOwnerStruct()), TEXT("/Script/Engine.MaterialInstance")))
		{
			return nullptr;
		}
		return Overrides;
	}

	// True when the path names a member of Overrides (FindMaterialOverrides) whose "bOverride_" flag
	// is off in this object; false when the member is authored or not one.
	bool IsInheritedMaterialOverride(const UObject* Object, const FStructProperty& Overrides, const FString& Path)
	{
		constexpr FStringView Prefix = TEXTVIEW("BasePropertyOverrides.");
		if (!FStringView(Path).StartsWith(Prefix, ESearchCase::IgnoreCase))
		{
			return false;
		}
		// Keeps only the first member after the prefix: "BasePropertyOverrides.BlendMode.X" gives
		// "BlendMode".
		FString MemberName = Path.Mid(Prefix.Len());
		int32 Dot = INDEX_NONE;
		if (MemberName.FindChar(TEXT('.'), Dot))
		{
			MemberName.LeftInline(Dot);
		}
		const FProperty* Member = Overrides.Struct->FindPropertyByName(FName(*MemberName));
		if (Member == nullptr)
		{
			return false;
		}
		const FString& Condition = Member->GetMetaData(TEXT("EditCondition"));
		// The condition must be the bare name of one flag. A compound such as "bOverride_A &&
		// bOverride_B" has spaces, and a negation has "!"; neither can be looked up as a property,
		// so the member counts as authored.
		if (!Condition.StartsWith(TEXT("bOverride_")) || Condition.Contains(TEXT(" ")) || Condition.Contains(TEXT("!")))
		{
			return false;
		}
		const FBoolProperty* Flag = CastField<FBoolProperty>(Overrides.Struct->FindPropertyByName(FName(*Condition)));
		// Two offsets are applied: from the object to the overrides structure, then from there to
		// the flag. With the flag off the result is true; a missing flag gives false.
		return Flag != nullptr && !Flag->GetPropertyValue(Flag->ContainerPtrToValuePtr<void>(Overrides.ContainerPtrToValuePtr<void>(Object)));
	}
}

// Builds a judge for a single path. To test many paths of one object, keep one judge, so that the
// class tests in its constructor run once.
bool QuorvelAssetAdapters::IsLegacyDerivedField(const UObject* Object, const FString& FieldPath)
{
	return FLegacyFieldJudge(Object).IsLegacy(FieldPath);
}

QuorvelAssetAdapters::FLegacyFieldJudge::FLegacyFieldJudge(const UObject* InObject)
	: Object(InObject)
{
	if (Object != nullptr)
	{
		// These tests compare names along the whole parent chain, so they are made once per judge
		// and not for each path.
		bTexture = DerivesFromPath(Object->GetClass(), TEXT("/Script/Engine.Texture"));
		bBlueprint = DerivesFromPath(Object->GetClass(), TEXT("/Script/Engine.Blueprint"));
		MaterialOverrides = FindMaterialOverrides(Object);
	}
}

bool QuorvelAssetAdapters::FLegacyFieldJudge::IsLegacy(const FString& FieldPath) const
{
	// Needs no object, so it is answered before the null test and holds for a null object too.
	if (FStringView(FieldPath).Equals(TEXTVIEW("$Semantic.Adapter"), ESearchCase::IgnoreCase))
	{
		return true;
	}
	if (Object == nullptr)
	{
		return false;
	}
	// This and the next test need the full path, because the lookup at the end sees only its first
	// member name.
	if (bTexture && IsTextureSourceBookkeeping(FieldPath))
	{
		return true;
	}
	if (MaterialOverrides != nullptr && IsInheritedMaterialOverride(Object, *MaterialOverrides, FieldPath))
	{
		return true;
	}
	// Owned subobjects: "Objects." + a (nested) subobject path + "." + the member path, tried from
	// the longest subobject path down.
	const UObject* Subject = Object;
	FStringView Remaining(FieldPath);
	constexpr FStringView ObjectsPrefix = TEXTVIEW("Objects.");
	if (Remaining.StartsWith(ObjectsPrefix, ESearchCase::IgnoreCase))
	{
		const FString Rest = FieldPath.Mid(ObjectsPrefix.Len());
		Subject = nullptr;
		// Tries each dot from the right, so the deepest existing subobject wins. For
		// "Objects.Graph.Node.Pos" the first try is "Graph.Node"; if that exists, Dot is 10 and 8
		// + 10 + 1 = 19 characters are cut, leaving "Pos". If not, "Graph" is tried and "Node.Pos"
		// remains.
		for (int32 Dot = Rest.Len() - 1; Dot > 0 && Subject == nullptr; --Dot)
		{
			if (Rest[Dot] != TEXT('.'))
			{
				continue;
			}
			// FindObject finds only objects already in memory. The IsIn test refuses a result that
			// lies outside the judged object.
			const UObject* Found = FindObject<UObject>(const_cast<UObject*>(Object), *Rest.Left(Dot));
			if (Found != nullptr && Found->IsIn(Object))
			{
				Subject = Found;
				Remaining = FStringView(FieldPath).RightChop(ObjectsPrefix.Len() + Dot + 1);
			}
		}
		// The path names no existing subobject, so nothing can be said about its member and the
		// field is kept.
		if (Subject == nullptr)
		{
			return false;
		}
	}
	int32 Dot = INDEX_NONE;
	// Only the first name is judged: "Source.Id.A" gives "Source", and a path without a dot is
	// used whole.
	const FStringView Head = Remaining.FindChar(TEXT('.'), Dot) ? Remaining.Left(Dot) : Remaining;
	// The comparison respects case, so a different spelling costs a fresh lookup but cannot give a
	// wrong answer.
	if (Subject == LastSubject && FStringView(LastHead).Equals(Head, ESearchCase::CaseSensitive))
	{
		return bLastDerived;
	}
	return IsDerivedMemberOf(Subject, Head);
}

bool QuorvelAssetAdapters::FLegacyFieldJudge::IsDerivedMemberOf(const UObject* Subject, FStringView Head) const
{
	// The memory is set to false before the lookup, so an early return also leaves a valid answer
	// for the next path with the same start.
	LastSubject = Subject;
	LastHead = FString(Head);
	bLastDerived = false;
	// A text longer than any name names no member (and could not become a name).
	if (Head.Len() >= NAME_SIZE)
	{
		return false;
	}
	const FName Name(*LastHead);
	// The subject's own class comes first; the generated class is asked only when that class has
	// no such member.
	if (const FProperty* Property = FindFProperty<FProperty>(Subject->GetClass(), Name))
	{
		bLastDerived = IsDerivedProperty(Property);
	}
	else if (Subject == Object ? bBlueprint : DerivesFromPath(Subject->GetClass(), TEXT("/Script/Engine.Blueprint")))
	{
		// A Blueprint's fields can also name members of the class it generates. With no generated
		// class, or no such member in it, the answer stays false.
		const FObjectPropertyBase* Generated = CastField<FObjectPropertyBase>(Subject->GetClass()->FindPropertyByName(TEXT("GeneratedClass")));
		const UClass* GeneratedClass = Generated ? Cast<UClass>(Generated->GetObjectPropertyValue(Generated->ContainerPtrToValuePtr<void>(Subject))) : nullptr;
		const FProperty* Property = GeneratedClass ? FindFProperty<FProperty>(GeneratedClass, Name) : nullptr;
		bLastDerived = Property != nullptr && IsDerivedProperty(Property);
	}
	return bLastDerived;
}
