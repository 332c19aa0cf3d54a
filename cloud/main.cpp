// tavrin-cloud: the data, control, WeChat and address servers in one process.
#include "CloudHost.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return 0;
}
