#pragma once

#include "CoreMinimal.h"
#include "Policy/QuorvelTypeRules.h"
#include "QuorvelContract.h"
#include "QuorvelTypes.h"

#include <gtest/gtest.h>

// Class rules as a game's developer writes them, for tests of the Blueprint compiler.
namespace QuorvelTypeRuleRequests
{
	inline FQuorvelMemberOverride Request(const TCHAR* Name, EQuorvelMemberKind Kind, EQuorvelDecision Call, EQuorvelDecision Read, EQuorvelDecision Write,
		EQuorvelDecision Override)
	{
		FQuorvelMemberOverride Member;
		Member.Name = Name;
		Member.Kind = Kind;
		Member.Call = Call;
		Member.Read = Read;
		Member.Write = Write;
		Member.Override = Override;
		return Member;
	}

	// Compiles the class's rule (open to inheritance and Mod descendants) into a new type of the
	// Contract.
	inline FQuorvelTypeInfo& Publish(UQuorvelContract& Contract, UClass* Class, TArray<FQuorvelMemberOverride> Requests)
	{
		FQuorvelClassRule Rule;
		Rule.ClassPath = FSoftClassPath(Class->GetPathName());
		Rule.StableId = Class->GetName();
		Rule.bAllowInheritance = true;
		Rule.bAllowModDescendants = true;
		Rule.Members = MoveTemp(Requests);
		FQuorvelTypeInfo Type;
		FString Error;
		EXPECT_TRUE(QuorvelCompiler::CompileTypeRule(Class, Rule, Type, Error)) << TCHAR_TO_UTF8(*Error);
		return Contract.Types.Add_GetRef(MoveTemp(Type));
	}
}
