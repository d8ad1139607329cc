#pragma once
// The verification result (template 151): the steps taken, then a table of the fields whose
// terminal value differs from the form (label as the form shows it, form value, terminal value).
// It opens beside the main window, so the technician can look at both.

#include <string>
#include <vector>

#include "ui/win/dialog.h"

class CVerifyDlg : public win::Dialog {
public:
    CVerifyDlg();

    // Shows the result, replacing one still open.
    void Show(const std::string& summary, const std::vector<std::vector<std::string>>& rows);

    const std::string& Summary() const { return m_summary; }
    const std::vector<std::vector<std::string>>& Rows() const { return m_rows; }

protected:
    bool OnInitDialog() override;

private:
    std::string m_summary;
    std::vector<std::vector<std::string>> m_rows;
};
