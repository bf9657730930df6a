#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"
#include "MemberReference.h"
#include "K2Node_BaseAsyncTask.generated.h"

// A node that starts an asynchronous task: a static factory function of ProxyFactoryClass returns
// a proxy of ProxyClass. Pins: "execute" and "then" (run right after the task started), the
// factory's parameters as inputs, and per assignable multicast delegate of the proxy an exec output
// named after it plus an output per delegate parameter.
//
// The compiler expands it into the factory call, a custom event per delegate bound to the proxy's
// delegate, and the call of ProxyActivateFunctionName on the proxy.
UCLASS(Abstract)
class BLUEPRINTGRAPH_API UK2Node_BaseAsyncTask : public UK2Node
{
	GENERATED_BODY()

public:
	UPROPERTY()
	FName ProxyFactoryFunctionName;
	UPROPERTY()
	TObjectPtr<UClass> ProxyFactoryClass = nullptr;
	UPROPERTY()
	TObjectPtr<UClass> ProxyClass = nullptr;
	UPROPERTY()
	FName ProxyActivateFunctionName;

	void AllocateDefaultPins() override;
	void ExpandNode(FKismetCompilerContext& CompilerContext, UEdGraph* SourceGraph) override;
	bool IsExpandedByCompiler() const override { return true; }

	UFunction* GetFactoryFunction() const;
};

// An asynchronous action: the factory is a static function of the action class returning the
// action, which is started by "Activate".
UCLASS()
class BLUEPRINTGRAPH_API UK2Node_AsyncAction : public UK2Node_BaseAsyncTask
{
	GENERATED_BODY()

public:
	// Names the factory and takes the proxy class from its return value.
	void SetFromFunction(const UFunction* FactoryFunction);
};

// Binds the delegate linked to "Delegate" to the multicast delegate DelegateReference of the
// object on "self".
UCLASS()
class BLUEPRINTGRAPH_API UK2Node_AddDelegate : public UK2Node
{
	GENERATED_BODY()

public:
	UPROPERTY()
	FMemberReference DelegateReference;

	void AllocateDefaultPins() override;
	FMulticastDelegateProperty* GetDelegateProperty() const;
	UEdGraphPin* GetDelegatePin() const;
	UEdGraphPin* GetSelfPin() const;
};
