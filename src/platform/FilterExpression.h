#pragma once
// The filter language of dataset Filter texts: [Field] names (or bare
// names), quoted texts ('...' or "..."), numbers, true, false, null, the
// comparisons = < > <= >= <>, like with % and _, is [not] null, and, or,
// not and parentheses. Parsed once when the filter is set, evaluated per
// record against the dataset's current field values.
#include <memory>
#include <string>

namespace traxel {

class TDataSet;

class FilterExpression {
public:
    struct Node;
    // Throws EDatabaseError with the position of the fault when the text is
    // not a valid filter.
    static std::unique_ptr<FilterExpression> Parse(const std::string& text);
    ~FilterExpression();
    // True when the current record passes; options are TFilterOption bits.
    bool Evaluate(TDataSet& dataSet, unsigned options) const;

private:
    explicit FilterExpression(std::unique_ptr<Node> root);
    std::unique_ptr<Node> root_;
};

// "like" matching with % (any run) and _ (any one character), on characters
// rather than bytes.
bool LikeMatch(const std::string& text, const std::string& pattern, bool caseInsensitive);

}  // namespace traxel
