#include "TypedCalls.h"

#include <QElapsedTimer>

#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/XDesktop.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <cppuhelper/bootstrap.hxx>

namespace css = com::sun::star;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

double typedMicrosPerCall(const QString& url, int rows) {
    const Reference<css::uno::XComponentContext> local = cppu::defaultBootstrap_InitialComponentContext();
    const Reference<css::bridge::XUnoUrlResolver> resolver = css::bridge::UnoUrlResolver::create(local);
    const Reference<css::uno::XComponentContext> remote(
        resolver->resolve(rtl::OUString(reinterpret_cast<const sal_Unicode*>(url.utf16()), url.size())),
        UNO_QUERY_THROW);
    const Reference<css::frame::XDesktop> desktop(
        remote->getServiceManager()->createInstanceWithContext("com.sun.star.frame.Desktop", remote),
        UNO_QUERY_THROW);
    const Reference<css::container::XEnumeration> open = desktop->getComponents()->createEnumeration();
    Reference<css::sheet::XSpreadsheetDocument> document;
    while (!document.is() && open->hasMoreElements())
        document.set(open->nextElement(), UNO_QUERY);
    if (!document.is())
        return -1;
    const Reference<css::container::XIndexAccess> sheets(document->getSheets(), UNO_QUERY_THROW);
    const Reference<css::table::XCellRange> sheet(sheets->getByIndex(0), UNO_QUERY_THROW);
    double sum = 0;
    QElapsedTimer timer;
    timer.start();
    for (int row = 0; row < rows; ++row) {
        const Reference<css::table::XCell> cell = sheet->getCellByPosition(1, row);
        sum += cell->getValue();
    }
    const double micros = timer.nsecsElapsed() / 1000.0;
    return sum >= 0 ? micros / (2.0 * rows) : -1;
}
