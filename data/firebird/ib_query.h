// The query data set: one select text with named parameters, the data set
// the warehouse windows and reports use most. TibcCustomQuery is created
// read-only; it can be modified only after ReadOnly is cleared, and then
// only through given Statements (a query generates none). TibcQuery keeps
// the text (SelectSQL, or the same as lines through SQL) and runs
// statements that return no rows (ExecSQL).
#pragma once

#include <string>
#include <vector>

#include "data/firebird/ib_dataset.h"

namespace data {

class TibcCustomQuery : public TibcDataSet {
public:
    TibcCustomQuery();
    db::TParams& GetParams() { return Params(); }

protected:
    void InternalInitFieldDefs() override;
};

class TibcQuery : public TibcCustomQuery {
public:
    const std::string& SelectSQL() const { return selectSQL_; }
    // Inactive only; a different text marks the field definitions out of
    // date and rebuilds the parameter list, keeping surviving values.
    void SetSelectSQL(const std::string& text);
    // SelectSQL as lines; setting them stores the trimmed joined text.
    std::vector<std::string> SQL() const;
    void SetSQL(const std::vector<std::string>& lines);
    std::int32_t RowsAffected = -1;

    // Runs SelectSQL with the parameters bound as for opening, without
    // opening the data set (statements that return no rows).
    void ExecSQL();
    void Prepare();
    void UnPrepare();

    void SetFilterText(const std::string& value) override;
    std::string GetSelectSQL(bool forFieldDefs) override { return selectSQL_; }

private:
    std::string selectSQL_;
};

}  // namespace data
