select * from V_ORDERBILL where 1=1
