/*
 * Adds a Blueprint's policy records to a field list: one hidden record with the digest of its
 * declarations, then a "$Graph." record for each graph outside the event graph pages. A graph's
 * signature comes from the compiled member of the same name when there is one, and its baseline
 * value is the digest of its contents.
 */
#include "Policy/QuorvelTypeRules.h"
#include "Adapters/QuorvelSemanticFields.h"
#include "Engine/Blueprint.h"
#include "EdGraph/EdGraph.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "Policy/QuorvelBlueprintSignatures.h"
#include "Policy/QuorvelPolicySnapshot.h"

namespace
{
	// The member records of the generated class as the Contract compiler types them; a class it
	// cannot compile gives fewer members (none), and its graphs keep the plain graph signature.
	TArray<FQuorvelMemberInfo> GeneratedClassMembers(UClass* GeneratedClass)
	{
		FQuorvelClassRule ClassRule;
		ClassRule.ClassPath = FSoftClassPath(GeneratedClass);
		ClassRule.bFollowBlueprintAccess = !GeneratedClass->IsChildOf(UBlueprintFunctionLibrary::StaticClass());
		FQuorvelTypeInfo Type;
		FString Error;
		(void)QuorvelCompiler::CompileTypeRule(GeneratedClass, ClassRule, Type, Error);
		return MoveTemp(Type.Members);
	}
}

void QuorvelAssetPolicy::AppendBlueprintRecords(UBlueprint* Blueprint, const FQuorvelAssetRule& Rule, TArray<FQuorvelAssetFieldInfo>& Fields)
{
	UClass* GeneratedClass = Blueprint ? Blueprint->GeneratedClass.Get() : nullptr;
	if (GeneratedClass == nullptr)
	{
		return;
	}
	AddFieldRecord(Fields, DeclarationsPath, DeclarationsSignature, DeclarationsDigest(Blueprint), ERecordAccess::Hidden);

	const TArray<FQuorvelMemberInfo> Members = GeneratedClassMembers(GeneratedClass);
	TArray<UEdGraph*> Graphs;
	Blueprint->GetAllGraphs(Graphs);
	for (const UEdGraph* Graph : Graphs)
	{
		// Event graph pages get no "$Graph." record here, though the declarations digest still
		// lists them by name and class.
		if (Graph == nullptr || Blueprint->UbergraphPages.Contains(Graph))
		{
			continue;
		}
		const FString GraphName = Graph->GetName();
		FQuorvelAssetFieldInfo Field;
		Field.Path = TEXT("$Graph.") + GraphName;
		Field.Signature = BlueprintGraphSignature;
		for (const FQuorvelMemberInfo& Member : Members)
		{
			// The first matching function wins. A graph "Fire" gets the path "$Graph.Fire" and the
			// signature of the function member Fire; without one it keeps BlueprintGraphSignature.
			if (MatchesGraphFunctionMember(GraphName, Member))
			{
				Field.Signature = Member.Signature;
				break;
			}
		}
		Field.BaselineValue = GraphSignature(Graph);
		ApplyWholeObjectFlags(Field, Rule);
		Fields.Add(MoveTemp(Field));
	}
}
