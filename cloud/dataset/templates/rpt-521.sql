select * from V_STOCKBILL where FTYPE=112
