// The type tree of a script object's fields.

#include "Runtime/Mono/ScriptFieldWalker.h"
#include "Runtime/Serialize/TypeTree.h"

// Describes the stored layout of a script class by running the shared field walk over a tree
// builder, and takes from such a tree the fewest bytes one element can occupy.
void TransferScriptFields(const ScriptFieldContext& context, TypeTreeBuilder& transfer)
{
    ScriptFieldWalker<TypeTreeBuilder>(transfer).Walk(context);
}

std::int64_t MinimumScriptElementBytes(const ScriptFieldContext& element)
{
    TypeTree tree;
    TypeTreeBuilder builder(tree, 0);
    builder.BeginField("data", "Generic Mono", nullptr, 0);
    ScriptFieldWalker<TypeTreeBuilder>(builder).Walk(element);
    builder.EndField();
    return MinimumStoredByteCount(tree);
}
